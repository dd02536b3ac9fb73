// Filter design of the equalizer: shapes, biquad coefficients and magnitude.
#pragma once

#include <cstdint>

namespace qelmar::eq {

// Shape code; the order is the order of the type parameter's names.
using EqFilterType = int32_t;

enum : int32_t {
    kEqBell = 0,
    kEqLowShelf = 1,
    kEqHighShelf = 2,
    kEqLowCut12 = 3,
    kEqLowCut24 = 4,
    kEqLowCut48 = 5,
    kEqHighCut12 = 6,
    kEqHighCut24 = 7,
    kEqHighCut48 = 8,
    kEqNotch = 9,
    kEqBandPass = 10,
    kEqTilt = 11,
    kEqAllPass = 12,
    kEqFlatTilt = 13,
    kEqFilterTypeCount = 14,
};

// Coefficients divided by a0.
struct BiquadCoeffs {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Sections a shape designs (1, 2 or 4); unknown codes count as a Bell.
int32_t EqFilterSectionCount(EqFilterType type);

// One section of a one-section shape (Bell for unknown codes).
BiquadCoeffs DesignEqBiquad(EqFilterType shape, double sampleRate, double freqHz, double gainDb, double q);

// Writes out[0..count-1] and returns count; out[count..3] are left untouched.
int32_t DesignEqFilter(EqFilterType type, double sampleRate, double freqHz, double gainDb, double q,
                       BiquadCoeffs out[4]);

// Magnitude of one section at freqHz, dB (a zero stays finite).
double BiquadMagnitudeDb(const BiquadCoeffs& c, double freqHz, double sampleRate);

// Cosine and sine of one corner, reused while the corner and the rate stay the same.
struct EqTrigCache {
    double freq = -1.0;
    double rate = -1.0;
    double c = 1.0;
    double s = 0.0;
};

// DesignEqFilter with cached cosines and sines: the same results bit for bit.
int32_t DesignEqFilterCached(EqFilterType type, double sampleRate, double freqHz, double gainDb, double q,
                             BiquadCoeffs out[4], EqTrigCache cache[4]);

// A Bell from its linear gain A (10^(gainDb/40) in DesignEqFilter), with cached cosine and sine:
// DesignEqFilter's bits for the same A.
BiquadCoeffs DesignEqBellCached(double sampleRate, double freqHz, double A, double q, EqTrigCache* cache);

}  // namespace qelmar::eq
