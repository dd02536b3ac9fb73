/*
 * Hands out one constant table that pairs the first twelve parameter keys with a flat array of
 * plain values, a run of twelve per preset.
 */
#include "reverb/rev_factory_presets.h"

#include "reverb/rev_params.h"

namespace qelmar::reverb {
namespace {

constexpr int32_t kPresetKeyCount = 12;

// Preset p starts at index 12 * p, so index 12 (18) is the second preset's size.
const double kValues[kFactoryPresetCount * kPresetKeyCount] = {
    12, 2.2, 24, 60, 6000, 120, 9000, 100, 30, 0.25, 15, 100, 18, 2.8, 28, 70, 5500, 100, 10000, 115, 25, 0.3, 20, 100,
    6,  1.0, 12, 75, 7000, 150, 8000, 100, 20, 0.15, 8,  100, 12, 2.2, 20, 65, 6000, 80,  11000, 100, 35, 0.3, 0,  100,
};

const FactoryPresetTable kTable = {kRevPluginId,        kRevParamKeys, kPresetKeyCount,
                                   kFactoryPresetNames, kValues,       kFactoryPresetCount};

}  // namespace

const FactoryPresetTable& ReverbFactoryPresets()
{
    return kTable;
}

}  // namespace qelmar::reverb
