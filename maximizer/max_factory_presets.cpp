/*
 * Keeps the factory presets as one flat array of plain values and hands it out, with keys and
 * names, as a read-only table.
 */
#include "maximizer/max_factory_presets.h"

#include "maximizer/max_params.h"

namespace qelmar::maximizer {
namespace {

constexpr int32_t kPresetKeyCount = 6;

// Value k of preset p sits at p * 6 + k, so the second preset starts at index 6 with 2.5 dB of
// gain.
const double kValues[kFactoryPresetCount * kPresetKeyCount] = {
    1.5, 10, 100, -1.5, 150, 1, 2.5, 20, 110, -1.0, 120, 1, 2.0, 8, 100, -1.0, 100, 1, 0, 0, 100, -1.0, 100, 1,
};

const FactoryPresetTable kTable = {kMaxPluginId,        kMaxParamKeys, kPresetKeyCount,
                                   kFactoryPresetNames, kValues,       kFactoryPresetCount};

}  // namespace

const FactoryPresetTable& MaximizerFactoryPresets()
{
    return kTable;
}

}  // namespace qelmar::maximizer
