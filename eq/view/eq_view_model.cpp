/*
 * Derives values from the plain view model without changing it: a copy of the bands and output
 * gain for undo and A/B, and readers that replace an unusable stored value with a fallback.
 */
#include "eq/view/eq_view_model.h"

#include <cmath>

namespace qelmar::eq {

EqSnapshot TakeEqSnapshot(const EqViewModel& model)
{
    EqSnapshot s;
    for (int b = 0; b < kEqBandCount; ++b)
        s.bands[b] = model.bands[b];
    s.outputDb = model.outputDb;
    return s;
}

bool EqTypeHasGain(int32_t type)
{
    return type == kEqBell || type == kEqLowShelf || type == kEqHighShelf || type == kEqTilt || type == kEqFlatTilt;
}

int32_t EqSelectedBand(const EqViewModel& model)
{
    return model.selectedBand >= 0 && model.selectedBand < kEqBandCount ? model.selectedBand : -1;
}

double EqDisplayRange(const EqViewModel& model)
{
    return model.displayRangeDb > 0.5 ? model.displayRangeDb : 12.0;
}

double EqNextDisplayRange(double rangeDb)
{
    // The limits lie between the steps, so an inexact range still advances: 11.9 is below 20 and
    // gives 30.
    if (rangeDb < 4.0)
        return 6.0;
    if (rangeDb < 8.0)
        return 12.0;
    if (rangeDb < 20.0)
        return 30.0;
    return 3.0;
}

double EqCurveSampleRate(const EqViewModel& model)
{
    const double rate = model.meters.sampleRate;
    // NaN would already fail the comparison; isfinite is needed to keep an infinite rate out.
    return model.metersValid && std::isfinite(rate) && rate > 8000.0 ? rate : 48000.0;
}

}  // namespace qelmar::eq
