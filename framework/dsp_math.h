// Small numeric helpers shared by the engines, processors and views.
#pragma once

#include <cmath>

namespace qelmar {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTwoPi = 2.0 * kPi;

// 0..1; NaN gives 0.
inline double Clamp01(double v)
{
    if (!(v > 0.0))
        return 0.0;
    return v < 1.0 ? v : 1.0;
}

// Amplitude ratio of a level in dB.
inline double DbToGain(double db)
{
    return std::pow(10.0, db / 20.0);
}

// Level in dB of an amplitude ratio (-inf for 0).
inline double GainToDb(double gain)
{
    return 20.0 * std::log10(gain);
}

}  // namespace qelmar
