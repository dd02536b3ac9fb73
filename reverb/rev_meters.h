// Meters reported as read-only output parameters: ids 13, 95, 96 and 97..224, one point each.
#pragma once

#include "reverb/rev_params.h"

#include <cstdint>

namespace qelmar::reverb {

class ReverbEngine;

constexpr int kRevMeterCount = 3 + kRevSpectrumBins;
static_assert(kRevMeterCount == 131, "meter points per block");

// Normalized meter values in the order the points are written.
struct RevMeterValues {
    double tail;                        // id 13
    double inputLevel;                  // id 95
    double outputLevel;                 // id 96
    double spectrum[kRevSpectrumBins];  // ids 97..224
};
static_assert(sizeof(RevMeterValues) == kRevMeterCount * sizeof(double), "one double per meter point");

// Parameter id of the index-th meter point (0..130).
inline int32_t RevMeterId(int index)
{
    return index == 0 ? kRevTail
                      : (index == 1 ? kRevInputLevel : (index == 2 ? kRevOutputLevel : kRevSpectrumFirst + index - 3));
}

// (min(max(tailDb, -120), 0) + 120) / 120.
double RevTailMeter(double tailDb);
// (max(min(levelDb, 6), -90) + 90) / 96.
double RevLevelMeter(double levelDb);

RevMeterValues RevMetersOf(const ReverbEngine& engine);

// Value of the index-th point of a record.
inline double RevMeterValue(const RevMeterValues& m, int index)
{
    return index == 0 ? m.tail : (index == 1 ? m.inputLevel : (index == 2 ? m.outputLevel : m.spectrum[index - 3]));
}

}  // namespace qelmar::reverb
