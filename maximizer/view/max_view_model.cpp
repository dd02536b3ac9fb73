/*
 * Maps design-space points to the controls of the maximizer panel. The rectangles are tried one
 * after another, and the knob strip is split into five equal columns counted from the right, so
 * that a column number is also the parameter id.
 */
#include "maximizer/view/max_view_model.h"

#include <algorithm>
#include <cmath>

namespace qelmar::maximizer {
namespace {

constexpr double kKnobLeft = 24;
constexpr double kKnobRight = 1156;
constexpr double kKnobColumn = 226.4;

// Half-open, so adjoining areas share no point: x 717.9 is in the preset button, 718 is not.
bool Inside(double v, double lo, double hi)
{
    return v >= lo && v < hi;
}

}  // namespace

double MaxKnobCentreX(int32_t column)
{
    return kKnobRight - (column + 0.5) * kKnobColumn;
}

MaxHit MaxHitTest(double x, double y)
{
    MaxHit hit;
    if (Inside(x, 560, 718) && Inside(y, 7, 39))
        hit.region = MaxRegion::PresetButton;
    else if (Inside(x, 830, 1162) && Inside(y, 62, 80))
        hit.region = MaxRegion::MeterCaptions;
    else if (Inside(x, 730, 880) && Inside(y, 7, 39))
        hit.region = MaxRegion::TruePeakButton;
    else if (Inside(x, 1072, 1156) && Inside(y, 7, 39))
        hit.region = MaxRegion::BypassButton;
    else if (Inside(x, kKnobLeft, kKnobRight) && Inside(y, 598, 698)) {
        // Columns from the right, each [1156 - (r + 1) * 226.4, 1156 - r * 226.4).
        for (int32_t r = 0; r < 5; ++r) {
            // The last column takes whatever is left, so rounding in 1156 - 5 * 226.4 cannot leave
            // a point at x 24 without a knob.
            if (x >= kKnobRight - (r + 1) * kKnobColumn || r == 4) {
                hit.region = MaxRegion::Knob;
                hit.knob = r;
                break;
            }
        }
    }
    return hit;
}

const PresetListLayout& MaxPresetLayout()
{
    static const PresetListLayout layout = MakePresetListLayout(560, 7, 158, 32);
    return layout;
}

int32_t MaxPresetListIndexAt(const PresetMenuState& menu, double x, double y)
{
    return PresetListIndexAt(MaxPresetLayout(), menu, x, y);
}

}  // namespace qelmar::maximizer
