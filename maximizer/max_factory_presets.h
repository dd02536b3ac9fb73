// The factory presets of the maximizer: plain values of its first 6 keys (gain_db .. true_peak).
#pragma once

#include "framework/presets/preset_store.h"

namespace qelmar::maximizer {

const FactoryPresetTable& MaximizerFactoryPresets();

}  // namespace qelmar::maximizer
