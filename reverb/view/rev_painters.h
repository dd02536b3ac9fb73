// The reverb editor's painters: free functions of a canvas and the view's model.
#pragma once

#include "framework/ui/canvas.h"
#include "reverb/view/rev_view_model.h"

#include <string>

namespace qelmar::reverb {

// Graph scales of the panel (plot x 90..1036, y 242..630).
double RevFreqX(double hz);
double RevDecayY(double pct);
double RevGainY(double db, bool range30);
double RevAnalyzerY(double level);
// Knob position 0..1 of a plain value of a row.
double RevKnobPosition(int32_t id, double plain);
// Decay time shown in the SPACE knob.
double RevShownDecaySeconds(const RevViewModel& model);
// Magnitude in dB of one decay (decayBand) or post band at a frequency; 0 while the band is off.
double RevBandMagnitudeDb(const RevViewModel& model, bool decayBand, int band, double hz);

void PaintRevMain(cui::Canvas& canvas, const RevViewModel& model);
void PaintRevPresetList(cui::Canvas& canvas, const PresetMenuState& menu);
void PaintRevControls(cui::Canvas& canvas, const RevViewModel& model);
void PaintRevKnob(cui::Canvas& canvas, const RevViewModel& model, int index);
void PaintRevDecayKnob(cui::Canvas& canvas, const RevViewModel& model);
void PaintRevEqPanels(cui::Canvas& canvas, const RevViewModel& model);
void PaintRevBottomBar(cui::Canvas& canvas, const RevViewModel& model);
void PaintRevSettingsMenu(cui::Canvas& canvas, const RevViewModel& model);

// The value text under a knob.
std::string FormatRevValue(int id, double value);

}  // namespace qelmar::reverb
