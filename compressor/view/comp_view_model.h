// What the compressor's painters read, and the fixed rectangles its view hit-tests.
#pragma once

#include "compressor/comp_meters.h"
#include "compressor/comp_params.h"
#include "framework/presets/preset_store.h"
#include "framework/ui/preset_list.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qelmar::compressor {

// Gain-reduction history: one value per timer tick, oldest first.
constexpr size_t kCompGrHistoryMax = 220;

struct CompViewModel {
    CompViewModel();

    double values[kCompParamCount];  // plain value of each id
    bool bypass = false;
    bool extSidechain = false;
    bool hasLogo = false;
    CompMeterBlock meterCopy;
    bool haveMeters = false;
    std::vector<float> grHistory;
    PresetMenuState presetMenu;
};

// Normalized 0..1 of a plain value by the table (NaN gives 0).
double CompModelNormalized(int32_t id, double plain);

// Kinds of CompHitTest.
enum CompHitKind : int32_t {
    kCompHitNone = 0,
    kCompHitKnob = 1,
    kCompHitSidechainSwitch = 2,
    kCompHitBypass = 3,
    kCompHitAB = 5,
};

// Rectangles the painters draw and CompHitTest tests (design units; the right and bottom
// edges lie outside).
struct CompRect {
    double x, y, w, h;
};

constexpr CompRect kCompABRect{902, 8, 54, 30};
constexpr CompRect kCompBypassRect{1076, 8, 88, 30};
constexpr CompRect kCompSidechainSwitchRect{545, 604, 180, 28};

// The band of six large knobs in cells kCompKnobCellW wide, by slot from right to left:
// slot 0 (the threshold) ends at 1160, slot 5 (the mix) starts at 20.
constexpr double kCompKnobBandY = 434, kCompKnobBandH = 152, kCompKnobCellW = 190, kCompKnobBandRight = 1160;
constexpr int32_t kCompBandKnobs[6] = {kCompThreshold, kCompRatio, kCompAttack, kCompRelease, kCompMakeup, kCompMix};
constexpr CompRect CompBandKnobCell(int32_t slot)
{
    return {kCompKnobBandRight - (slot + 1) * kCompKnobCellW, kCompKnobBandY, kCompKnobCellW, kCompKnobBandH};
}

// The small knob cells of the bottom row, left to right; where two overlap the earlier one is hit.
constexpr double kCompSmallCellY = 590, kCompSmallCellW = 175, kCompSmallCellH = 58;
constexpr int32_t kCompSmallKnobs[3] = {kCompKnee, kCompScHpf, kCompStereoLink};
constexpr double kCompSmallCellX[3] = {40, 210, 380};
constexpr CompRect CompSmallKnobCell(int32_t slot)
{
    return {kCompSmallCellX[slot], kCompSmallCellY, kCompSmallCellW, kCompSmallCellH};
}

// Kind in the low 32 bits, parameter id (-1 for none) in the high 32 bits.
uint64_t CompHitTest(double x, double y);
inline int32_t CompHitKindOf(uint64_t hit)
{
    return static_cast<int32_t>(static_cast<uint32_t>(hit));
}
inline int32_t CompHitIdOf(uint64_t hit)
{
    return static_cast<int32_t>(static_cast<uint32_t>(hit >> 32));
}

// Preset button and drop-down list.
constexpr double kCompPresetButtonX = 742, kCompPresetButtonY = 8, kCompPresetButtonW = 156, kCompPresetButtonH = 30;
constexpr double kCompPresetListX = 742, kCompPresetListY = 44, kCompPresetListW = 250, kCompPresetRowH = 32;
constexpr int32_t kCompPresetVisibleRows = 14;
constexpr double kCompPresetDeleteX = 964;  // a user row's delete mark lies right of this

// The button and list as the shared preset list draws and hit-tests them.
const PresetListLayout& CompPresetLayout();

bool CompInPresetButton(double x, double y);
// Rows the open list shows: min(entries, 14) + 1 (the last one for a new preset).
int32_t CompPresetListRows(const PresetMenuState& menu);
// The entry index under a point of the open list (scroll + row; the entry count for the
// new-preset row), or -1 outside the list area.
int32_t CompPresetListIndexAt(const PresetMenuState& menu, double x, double y);
// The largest scroll position: max(0, entries - 14).
int32_t CompPresetMaxScroll(const PresetMenuState& menu);

}  // namespace qelmar::compressor
