// The maximizer editor's painters: free functions of a canvas and the view's model.
#pragma once

#include "framework/ui/canvas.h"
#include "maximizer/view/max_view_model.h"

#include <string>
#include <vector>

namespace qelmar::maximizer {

// History plot: 0 dB at y 88, -36 dB and below at y 572.
double MaxPlotY(double db);
// Input and output columns: 0 dB at y 116, -36 dB at y 576.
double MaxLevelY(double db);
// Gain-reduction column: 0 dB at y 116, 18 dB at y 576.
double MaxReductionY(double db);
// Knob angle in radians (clockwise, y down) of a plain value of id 0..4.
double MaxKnobAngle(int32_t id, double plain);

void PaintMaxMain(cui::Canvas& canvas, const MaxViewModel& model);
void PaintMaxPresetList(cui::Canvas& canvas, const PresetMenuState& menu);
void PaintMaxHistory(cui::Canvas& canvas, const std::vector<float>& values, const cui::Color& color, double width);
void PaintMaxKnob(cui::Canvas& canvas, const MaxViewModel& model, int32_t column);

// The value text under a knob.
std::string FormatMaxValue(int32_t id, double value);

}  // namespace qelmar::maximizer
