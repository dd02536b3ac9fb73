// The maximizer view's model and its hit tests.
#pragma once

#include "framework/presets/preset_store.h"
#include "framework/ui/param_port.h"
#include "framework/ui/preset_list.h"
#include "framework/ui/view_events.h"
#include "maximizer/max_params.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelmar::maximizer {

constexpr size_t kMaxHistoryLength = 220;
constexpr int32_t kMaxPresetRowsShown = 14;

// What the painters read.
struct MaxViewModel {
    double values[kMaxParamCount] = {0, 25, 100, -1, 100, 1, 0, 0, -48, -48};  // plain values
    bool bypassOn = false;
    bool truePeakOn = true;
    bool hasLogo = false;
    std::vector<float> inputHistory;  // dB per tick, oldest first
    std::vector<float> outputHistory;
    double reductionHold = 0;  // falls 0.15 dB per tick
    double outputPeakHold = -48;
    double inputPeakHold = -48;
    double reductionMaxHold = 0;
    PresetMenuState presetMenu;
};

// Design-space regions.
enum class MaxRegion { None, PresetButton, MeterCaptions, TruePeakButton, BypassButton, Knob };

struct MaxHit {
    MaxRegion region = MaxRegion::None;
    int32_t knob = -1;  // parameter id 0..4 for a knob column
};

// The control at a design point, preset list not considered.
MaxHit MaxHitTest(double x, double y);

// Centre x of knob column r (0 = rightmost, id r).
double MaxKnobCentreX(int32_t column);

// The preset button at (560, 7), 158 x 32, and its list below it.
const PresetListLayout& MaxPresetLayout();

// Preset list row under a design point: entry index, count for the save row, -1 outside.
int32_t MaxPresetListIndexAt(const PresetMenuState& menu, double x, double y);

}  // namespace qelmar::maximizer
