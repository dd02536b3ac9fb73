/*
 * Holds the preset values in static storage and hands them out by reference, so callers own
 * nothing.
 */
#include "compressor/comp_factory_presets.h"

#include "compressor/comp_params.h"

namespace qelmar::compressor {
namespace {

constexpr int32_t kPresetKeyCount = 10;

// Ten values per preset, two presets to a source line: the second begins at index 10 with -22.
// Values must keep the order of kCompParamKeys.
const double kValues[kFactoryPresetCount * kPresetKeyCount] = {
    -20, 2.5, 15, 150, 10, 3, 100, 90,  0, 100, -22, 3.5, 8,  120, 8, 4, 100, 80, 0, 100,
    -24, 4.0, 5,  100, 6,  5, 100, 100, 0, 100, 0,   1.0, 10, 120, 0, 0, 100, 20, 0, 100,
};

const FactoryPresetTable kTable = {kCompPluginId,       kCompParamKeys, kPresetKeyCount,
                                   kFactoryPresetNames, kValues,        kFactoryPresetCount};

}  // namespace

const FactoryPresetTable& CompressorFactoryPresets()
{
    return kTable;
}

}  // namespace qelmar::compressor
