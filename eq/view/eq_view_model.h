// Everything the equalizer's view shows, as plain values, and the snapshots of its undo and A/B.
#pragma once

#include "eq/eq_engine.h"
#include "eq/eq_meters.h"
#include "eq/eq_params.h"
#include "framework/presets/preset_store.h"

#include <cstdint>
#include <string>

namespace qelmar::eq {

// Value text entry fields (textField).
enum EqTextField : int32_t {
    kEqFieldNone = -1,
    kEqFieldFreq = 0,
    kEqFieldGain = 1,
    kEqFieldQ = 2,
    kEqFieldThreshold = 3,
    kEqFieldRange = 4,
    kEqFieldAttack = 5,
    kEqFieldRelease = 6,
};

struct EqViewModel {
    BandSetting bands[kEqBandCount];
    int32_t selectedBand = 2;  // 0..7, any other value: none
    int32_t hoverBand = -1;
    int32_t hoverKind = 0;  // 1 handle, 2 Q ring, else 0
    double outputDb = 0.0;
    double displayRangeDb = 12.0;  // 3, 6, 12 or 30
    bool bypass = false;
    bool hasLogo = false;
    PresetMenuState presetMenu;
    MeterBlock meters = InitialMeterBlock();
    bool metersValid = false;
    int32_t auditionBand = -1;
    double pointerX = -1.0;
    double pointerY = -1.0;
    bool phaseInvert = false;
    bool autoGain = false;
    int32_t textField = kEqFieldNone;
    std::string textBuffer;
};

// The curve values of the eight bands and the output gain.
struct EqSnapshot {
    BandSetting bands[kEqBandCount];
    double outputDb = 0.0;
};

EqSnapshot TakeEqSnapshot(const EqViewModel& model);

// Bell, shelves, tilt and flat tilt use their gain.
bool EqTypeHasGain(int32_t type);

// The selected band, or -1 when none is selected.
int32_t EqSelectedBand(const EqViewModel& model);

// Gain range R of the graph: displayRangeDb when above 0.5, else 12.
double EqDisplayRange(const EqViewModel& model);

// The next value of the range button: 12 -> 30 -> 3 -> 6 -> 12.
double EqNextDisplayRange(double rangeDb);

// The rate at which this view's curves are computed: the meters' rate when a block arrived
// and it is above 8000 Hz, else 48000.
double EqCurveSampleRate(const EqViewModel& model);

}  // namespace qelmar::eq
