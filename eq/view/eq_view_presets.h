// The equalizer view's preset list: keys, factory presets, the list and its menu geometry.
#pragma once

#include "eq/eq_params.h"
#include "framework/presets/preset_store.h"

#include <cstdint>
#include <string>

namespace qelmar::eq {

constexpr int32_t kEqPresetValueCount = 41;  // on, type, frequency, gain, Q of 8 bands; output
constexpr int32_t kEqFactoryPresetCount = 4;
constexpr int32_t kEqPresetRowsShown = 12;  // entries shown at once (plus the new-preset row)

// Where the view's preset functions look.
struct EqPresetSource {
    const char* pluginId = kEqPluginId;
};

// "band1_on" ... "band8_q", "output_db".
const char* const* EqPresetKeys();
// Parameter id of preset value i: i below 40, 100 for the output.
uint32_t EqPresetParamId(int32_t index);

const char* EqFactoryPresetName(int32_t preset);
// Plain values of factory preset 0..3 (kEqPresetValueCount of them), null outside.
const double* EqFactoryPresetValues(int32_t preset);

// Normalized value of plain preset value i, as a load writes it.
double EqPresetPlainToNormalized(int32_t index, double plain);
// Plain value of preset value i from its parameter's normalized value, as a save stores it.
double EqPresetNormalizedToPlain(int32_t index, double normalized);

// Factory presets, then the user files; scroll kept inside the list.
void LoadEqPresetList(const EqPresetSource& source, PresetMenuState& menu);

// Rows the open list shows: min(n, 12) + 1.
int32_t EqPresetMenuRows(const PresetMenuState& menu);
// Entry index under a design point of the open list (the entry count for the new-preset row),
// -1 outside the list.
int32_t EqPresetIndexAt(const PresetMenuState& menu, double x, double y);
// The preset button of the header.
bool EqPresetButtonContains(double x, double y);

}  // namespace qelmar::eq
