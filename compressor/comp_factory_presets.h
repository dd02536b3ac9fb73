// The factory presets of the compressor: plain values of its first 10 keys (threshold_db .. stereo_link_pct).
#pragma once

#include "framework/presets/preset_store.h"

namespace qelmar::compressor {

const FactoryPresetTable& CompressorFactoryPresets();

}  // namespace qelmar::compressor
