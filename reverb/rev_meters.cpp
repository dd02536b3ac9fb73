/*
 * Turns the engine's decibel readings and spectrum into meter values from 0 to 1, gathered in one
 * record per call.
 */
#include "reverb/rev_meters.h"
#include "reverb/reverb_engine.h"
#include "framework/dsp_math.h"

#include <algorithm>
#include <cmath>

namespace qelmar::reverb {

double RevTailMeter(double tailDb)
{
    // std::max(NaN, -120) returns NaN, so it is caught first and reads as an empty meter.
    if (std::isnan(tailDb))
        return 0.0;
    return Clamp01((std::min(std::max(tailDb, -120.0), 0.0) + 120.0) / 120.0);
}

double RevLevelMeter(double levelDb)
{
    if (std::isnan(levelDb))
        return 0.0;
    // -42 dB gives (-42 + 90) / 96 = 0.5.
    return Clamp01((std::max(std::min(levelDb, 6.0), -90.0) + 90.0) / 96.0);
}

RevMeterValues RevMetersOf(const ReverbEngine& engine)
{
    RevMeterValues m;
    m.tail = RevTailMeter(engine.tailDb());
    m.inputLevel = RevLevelMeter(engine.inputLevelDb());
    m.outputLevel = RevLevelMeter(engine.outputLevelDb());
    const float* s = engine.spectrum();
    for (int i = 0; i < kRevSpectrumBins; ++i)
        m.spectrum[i] = Clamp01(s[i]);
    return m;
}

}  // namespace qelmar::reverb
