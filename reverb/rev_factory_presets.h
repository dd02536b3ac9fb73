// The factory presets of the reverb: plain values of its first 12 keys (size .. dry_pct).
#pragma once

#include "framework/presets/preset_store.h"

namespace qelmar::reverb {

const FactoryPresetTable& ReverbFactoryPresets();

}  // namespace qelmar::reverb
