// The compressor editor drawn through the Canvas interface in design units.
#pragma once

#include "compressor/view/comp_view_model.h"
#include "framework/ui/canvas.h"

#include <string>

namespace qelmar::compressor {

// The whole editor, the preset button (and an open list) included.
void PaintCompMain(cui::Canvas& canvas, const CompViewModel& model);
// The preset drop-down button and, when open, its list.
void PaintCompPresetList(cui::Canvas& canvas, const PresetMenuState& menu);
// One vertical level bar with its captions below it.
void PaintCompLevelMeter(cui::Canvas& canvas, double x, double y, double w, double h, double levelDb, double holdDb,
                         const std::string& arabic, const std::string& english);
// One knob; cellWidth sizes the caption boxes.
void PaintCompKnob(cui::Canvas& canvas, const CompViewModel& model, int32_t id, double cx, double cy, double r,
                   double cellWidth, bool withCaptions, bool withBadge);
// A small knob with its texts beside it; the cell is 175 x 58 from (x, y).
void PaintCompKnobCell(cui::Canvas& canvas, const CompViewModel& model, int32_t id, double x, double y);
// An arc of 57 points at radius r + 6 (angles in radians, clockwise on screen).
void PaintCompKnobArc(cui::Canvas& canvas, double cx, double cy, double r, double a0, double a1,
                      const cui::Color& color, double width);
// The value text of a knob.
std::string FormatCompValue(int32_t id, double plain);

// Mappings of the transfer panel and the sidechain filter plot.
double CompTransferX(double db);
double CompTransferY(double db);
double CompFilterX(double hz);
double CompFilterY(double db);

// The knob captions of an id (ids above 9 use the mix captions).
const char* CompArabicCaption(int32_t id);
const char* CompEnglishCaption(int32_t id);

}  // namespace qelmar::compressor
