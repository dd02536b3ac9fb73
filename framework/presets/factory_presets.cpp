// Preset keys and factory presets of the reverb, the compressor and the maximizer.
#include "preset_store.h"

namespace qelmar {
namespace {

// "قرآن", "نشيد", "بودكاست", "خام"
const char* const kFactoryNames[4] = {
    "\xD9\x82\xD8\xB1\xD8\xA2\xD9\x86",
    "\xD9\x86\xD8\xB4\xD9\x8A\xD8\xAF",
    "\xD8\xA8\xD9\x88\xD8\xAF\xD9\x83\xD8\xA7\xD8\xB3\xD8\xAA",
    "\xD8\xAE\xD8\xA7\xD9\x85",
};

const char* const kReverbKeys[12] = {
    "size", "rt60_s", "predelay_ms", "diffusion_pct", "damping_hz", "hpf_hz",
    "lpf_hz", "width_pct", "early_pct", "mod_depth", "wet_pct", "dry_pct",
};

// One row per name in kFactoryNames and one column per key, stored flat: preset 1, key 1 (rt60_s)
// is at 1 * 12 + 1 = 13 and holds 2.8. Reordering the keys without the columns would silently give
// values to the wrong parameters.
const double kReverbValues[4 * 12] = {
    12, 2.2, 24, 60, 6000, 120, 9000, 100, 30, 0.25, 15, 100,
    18, 2.8, 28, 70, 5500, 100, 10000, 115, 25, 0.3, 20, 100,
    6, 1.0, 12, 75, 7000, 150, 8000, 100, 20, 0.15, 8, 100,
    12, 2.2, 20, 65, 6000, 80, 11000, 100, 35, 0.3, 0, 100,
};

const char* const kCompressorKeys[10] = {
    "threshold_db", "ratio", "attack_ms", "release_ms", "knee_db",
    "makeup_db", "mix_pct", "sc_hpf_hz", "ext_sc", "stereo_link_pct",
};

// The last row leaves the level alone: ratio 1.0 with makeup_db 0.
const double kCompressorValues[4 * 10] = {
    -20, 2.5, 15, 150, 10, 3, 100, 90, 0, 100,
    -22, 3.5, 8, 120, 8, 4, 100, 80, 0, 100,
    -24, 4.0, 5, 100, 6, 5, 100, 100, 0, 100,
    0, 1.0, 10, 120, 0, 0, 100, 20, 0, 100,
};

const char* const kMaximizerKeys[6] = {
    "gain_db", "character_pct", "width_pct", "ceiling_db", "release_ms", "true_peak",
};

const double kMaximizerValues[4 * 6] = {
    1.5, 10, 100, -1.5, 150, 1,
    2.5, 20, 110, -1.0, 120, 1,
    2.0, 8, 100, -1.0, 100, 1,
    0, 0, 100, -1.0, 100, 1,
};

// The counts are written out by hand and have to match the arrays above: 12, 10 and 6 keys, with 4
// names and 4 rows each. Adding a preset means one new name and a new row in all three value
// arrays, because the names are shared.
const FactoryPresetTable kReverb = {"qelmar-reverb", kReverbKeys, 12, kFactoryNames, kReverbValues, 4};
const FactoryPresetTable kCompressor = {"qelmar-compressor", kCompressorKeys, 10, kFactoryNames, kCompressorValues, 4};
const FactoryPresetTable kMaximizer = {"qelmar-maximizer", kMaximizerKeys, 6, kFactoryNames, kMaximizerValues, 4};

}  // namespace

const FactoryPresetTable& ReverbFactoryPresets() { return kReverb; }
const FactoryPresetTable& CompressorFactoryPresets() { return kCompressor; }
const FactoryPresetTable& MaximizerFactoryPresets() { return kMaximizer; }

}  // namespace qelmar
