// The equalizer editor's painters: free functions of the drawing interface and the view's model.
// They read the model and change nothing.
#pragma once

#include "eq/eq_filter.h"
#include "eq/view/eq_layout.h"
#include "eq/view/eq_view_model.h"
#include "framework/ui/ui_canvas.h"

#include <cstdint>
#include <string>

namespace qelmar::eq {

// The view's undo, redo and A/B state, shown by the header.
struct EqCommandState {
    bool canUndo = false;
    bool canRedo = false;
    bool abIsA = true;
};

// The eight bands designed once for one paint, at the model's curve rate.
struct EqBandDesigns {
    double rate = 48000;
    BiquadCoeffs sections[8][4];
    int32_t count[8] = {};
    bool inSum[8] = {};  // on, not muted, and soloed when any band is
    double outputDb = 0;
    bool bypass = false;

    // One band's response, dB.
    double bandDb(int32_t band, double hz) const;
    // The summed response as the editor shows it (bypass 0 dB; mute, solo and output included).
    double sumDb(double hz) const;
};
EqBandDesigns DesignEqBands(const EqViewModel& model);

const ui::Color& EqBandColor(int32_t band);
ui::Color WithAlpha(const ui::Color& c, int32_t alpha);

// 999.6 -> "1000", 1500 -> "1.50k".
std::string FormatFrequency(double hz);
// "+6", "+4.5", "0", "-1.5": the graph's gain labels.
std::string FormatGainLabel(double db);

// The value texts of the band panel and the bottom strip.
std::string EqFormatFreq(double hz);
std::string EqFormatGain(int32_t type, double db);
std::string EqFormatThreshold(double db);
std::string EqFormatAttack(double ms);
std::string EqFormatRelease(double ms);
const char* EqTypeArabicName(int32_t type);
const char* EqTypeEnglishName(int32_t type);
const char* EqGroupEnglishName(int32_t group);

// A meter segment's colour at the level (dB) of its centre.
ui::Color EqMeterColor(double db);
// Meter scale: 0 dB at y 50, -60 dB at y 450.
double EqMeterY(double db);

void PaintEq(ui::Canvas& canvas, const EqViewModel& model, const EqCommandState& commands = {});
void PaintEqGraph(ui::Canvas& canvas, const EqViewModel& model);
void PaintEqSpectrum(ui::Canvas& canvas, const EqViewModel& model);
void PaintEqBandCurves(ui::Canvas& canvas, const EqViewModel& model);
void PaintEqSumCurve(ui::Canvas& canvas, const EqViewModel& model);
void PaintEqPointerReadout(ui::Canvas& canvas, const EqViewModel& model);
void PaintEqHandle(ui::Canvas& canvas, const EqViewModel& model, int32_t band);
void PaintEqTypeGlyph(ui::Canvas& canvas, int32_t type, double cx, double cy, const ui::Color& color);

void PaintEqBandEditor(ui::Canvas& canvas, const EqViewModel& model);
void PaintEqBottomStrip(ui::Canvas& canvas, const EqViewModel& model);
void PaintEqKnob(ui::Canvas& canvas, double x, double y, double w, double h, double value, bool active);

void PaintEqMeters(ui::Canvas& canvas, const EqViewModel& model);
void PaintEqHeader(ui::Canvas& canvas, const EqViewModel& model, const EqCommandState& commands = {});

void PaintEqPresetMenu(ui::Canvas& canvas, const PresetMenuState& menu);

}  // namespace qelmar::eq
