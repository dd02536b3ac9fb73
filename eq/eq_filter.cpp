/*
 * Turns a shape code, corner, gain and Q into one, two or four biquads divided by a0, and measures
 * the magnitude of a finished one. The public design functions differ in whether they pass a cache
 * and in how the gain arrives, and go through Biquad or Design. Both clamp the corner, take its
 * cosine and sine from Trig and leave the formulas to Section. The EqTrigCache slots belong to the
 * caller and are the only state that lasts between calls.
 */
#include "eq/eq_filter.h"

#include <algorithm>
#include <cmath>

namespace qelmar::eq {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The upper limit comes last, so it wins over the 10 Hz floor at very low rates. It keeps w0 at or
// below 0.98 pi, where the sine, and with it alpha, is still positive; at 48000 Hz the limit is
// 23520 Hz.
double ClampFreq(double freqHz, double sampleRate)
{
    double f = std::max(freqHz, 10.0);
    return std::min(f, 0.49 * sampleRate);
}

void Trig(double f, double sampleRate, EqTrigCache* cache, double& c, double& s)
{
    // Both keys are compared exactly, so a hit gives the bits a new computation would. The -1 of a
    // fresh slot matches no clamped corner at a positive rate.
    if (cache && cache->freq == f && cache->rate == sampleRate) {
        c = cache->c;
        s = cache->s;
        return;
    }
    const double w0 = 2.0 * kPi * f / sampleRate;
    c = std::cos(w0);
    s = std::sin(w0);
    if (cache) {
        cache->freq = f;
        cache->rate = sampleRate;
        cache->c = c;
        cache->s = s;
    }
}

BiquadCoeffs Normalize(double b0, double b1, double b2, double a0, double a1, double a2)
{
    BiquadCoeffs r;
    r.b0 = b0 / a0;
    r.b1 = b1 / a0;
    r.b2 = b2 / a0;
    r.a1 = a1 / a0;
    r.a2 = a2 / a0;
    return r;
}

// Cookbook section from the corner's cosine and sine, the linear gain A and the clamped Q.
BiquadCoeffs Section(EqFilterType shape, double c, double s, double A, double qc)
{
    const double alpha = s / (2.0 * qc);
    switch (shape) {
    case kEqLowShelf: {
        // At A = 1 numerator and denominator both become 2 + beta, -4c, 2 - beta, so a flat shelf
        // passes its input unchanged.
        const double beta = 2.0 * std::sqrt(A) * alpha;
        return Normalize(A * ((A + 1) - (A - 1) * c + beta), 2 * A * ((A - 1) - (A + 1) * c),
                         A * ((A + 1) - (A - 1) * c - beta), (A + 1) + (A - 1) * c + beta, -2 * ((A - 1) + (A + 1) * c),
                         (A + 1) + (A - 1) * c - beta);
    }
    case kEqHighShelf: {
        const double beta = 2.0 * std::sqrt(A) * alpha;
        return Normalize(A * ((A + 1) + (A - 1) * c + beta), -2 * A * ((A - 1) + (A + 1) * c),
                         A * ((A + 1) + (A - 1) * c - beta), (A + 1) - (A - 1) * c + beta, 2 * ((A - 1) - (A + 1) * c),
                         (A + 1) - (A - 1) * c - beta);
    }
    case kEqLowCut12:
    case kEqLowCut24:
    case kEqLowCut48:
        // The numerator sums to zero, which blocks DC; A plays no part in the cuts.
        return Normalize((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    case kEqHighCut12:
    case kEqHighCut24:
    case kEqHighCut48:
        return Normalize((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha);
    case kEqNotch:
        return Normalize(1, -2 * c, 1, 1 + alpha, -2 * c, 1 - alpha);
    case kEqBandPass:
        // The detector kernels leave out the b1 term, so it has to stay 0 here.
        return Normalize(alpha, 0, -alpha, 1 + alpha, -2 * c, 1 - alpha);
    case kEqAllPass:
        return Normalize(1 - alpha, -2 * c, 1 + alpha, 1 + alpha, -2 * c, 1 - alpha);
    default:  // Bell
        // A multiplies alpha above and divides it below, so the gain at the corner is A squared.
        // DynamicLanesBody repeats these formulas; a change here belongs there too.
        return Normalize(1 + alpha * A, -2 * c, 1 - alpha * A, 1 + alpha / A, -2 * c, 1 - alpha / A);
    }
}

double ClampQ(double q)
{
    double qc = std::max(q, 0.05);
    return std::min(qc, 24.0);
}

BiquadCoeffs Biquad(EqFilterType shape, double sampleRate, double freqHz, double A, double q, EqTrigCache* cache)
{
    double c, s;
    Trig(ClampFreq(freqHz, sampleRate), sampleRate, cache, c, s);
    return Section(shape, c, s, A, ClampQ(q));
}

int32_t Design(EqFilterType type, double sampleRate, double freqHz, double gainDb, double q, BiquadCoeffs out[4],
               EqTrigCache* cache)
{
    switch (type) {
    case kEqLowCut12:
    case kEqHighCut12:
        out[0] = Biquad(type, sampleRate, freqHz, 1.0, 0.7071067811865476, cache);
        return 1;
    case kEqLowCut24:
    case kEqLowCut48:
    case kEqHighCut24:
    case kEqHighCut48: {
        const int n = (type == kEqLowCut24 || type == kEqHighCut24) ? 2 : 4;
        double c, s;
        Trig(ClampFreq(freqHz, sampleRate), sampleRate, cache, c, s);
        for (int k = 0; k < n; ++k) {
            // Butterworth pole pairs: n = 2 gives Q 0.541 and 1.307, n = 4 gives 0.510, 0.601,
            // 0.900 and 2.563. The caller's q is ignored.
            const double qk = 1.0 / (2.0 * std::cos((2 * k + 1) * kPi / (4.0 * n)));
            out[k] = Section(type, c, s, 1.0, ClampQ(qk));
        }
        return n;
    }
    case kEqTilt: {
        double c, s;
        Trig(ClampFreq(freqHz, sampleRate), sampleRate, cache, c, s);
        const double qc = ClampQ(q);
        // Each shelf reaches A squared, half the gain: 6 dB gives -3 dB below the corner and +3 dB
        // above it.
        out[0] = Section(kEqLowShelf, c, s, std::pow(10.0, -gainDb / 80.0), qc);
        out[1] = Section(kEqHighShelf, c, s, std::pow(10.0, gainDb / 80.0), qc);
        return 2;
    }
    case kEqFlatTilt: {
        static const double kCorners[4] = {120.0, 500.0, 2000.0, 8000.0};
        // 1000 Hz leaves the four corners in place and 2000 Hz doubles them; below 250 Hz and
        // above 4000 Hz they stop moving.
        double e = std::min(freqHz / 1000.0, 4.0);
        e = std::max(e, 0.25);
        const double A = std::pow(10.0, gainDb / 160.0);
        for (int i = 0; i < 4; ++i) {
            double c, s;
            // Each corner needs its own slot, since a shared one would miss every time. The null
            // test comes first because &cache[i] of a null cache would not be null for i > 0.
            Trig(ClampFreq(kCorners[i] * e, sampleRate), sampleRate, cache ? &cache[i] : nullptr, c, s);
            // Q of 0.707 as alpha = sin w0 / 1.414.
            out[i] = Section(kEqHighShelf, c, s, A, 1.414 / 2.0);
        }
        // Four shelves add a quarter of the gain each, and the trim takes off half: at 12 dB the
        // highs end at 4 * 3 - 6 = +6 dB, the lows at -6 dB. Scaling only the b terms leaves the
        // poles alone.
        const double trim = std::pow(10.0, -gainDb / 40.0);
        out[0].b0 *= trim;
        out[0].b1 *= trim;
        out[0].b2 *= trim;
        return 4;
    }
    default:
        out[0] = Biquad(type, sampleRate, freqHz, std::pow(10.0, gainDb / 40.0), q, cache);
        return 1;
    }
}

}  // namespace

// Has to agree with the count Design returns for each type.
int32_t EqFilterSectionCount(EqFilterType type)
{
    switch (type) {
    case kEqLowCut24:
    case kEqHighCut24:
    case kEqTilt:
        return 2;
    case kEqLowCut48:
    case kEqHighCut48:
    case kEqFlatTilt:
        return 4;
    default:
        return 1;
    }
}

// Unlike Design, this uses the caller's q for the cuts too, and the tilts fall through to a Bell.
BiquadCoeffs DesignEqBiquad(EqFilterType shape, double sampleRate, double freqHz, double gainDb, double q)
{
    return Biquad(shape, sampleRate, freqHz, std::pow(10.0, gainDb / 40.0), q, nullptr);
}

int32_t DesignEqFilter(EqFilterType type, double sampleRate, double freqHz, double gainDb, double q,
                       BiquadCoeffs out[4])
{
    return Design(type, sampleRate, freqHz, gainDb, q, out, nullptr);
}

int32_t DesignEqFilterCached(EqFilterType type, double sampleRate, double freqHz, double gainDb, double q,
                             BiquadCoeffs out[4], EqTrigCache cache[4])
{
    return Design(type, sampleRate, freqHz, gainDb, q, out, cache);
}

BiquadCoeffs DesignEqBellCached(double sampleRate, double freqHz, double A, double q, EqTrigCache* cache)
{
    return Biquad(kEqBell, sampleRate, freqHz, A, q, cache);
}

double BiquadMagnitudeDb(const BiquadCoeffs& c, double freqHz, double sampleRate)
{
    const double w = 2.0 * kPi * freqHz / sampleRate;
    const double cw = std::cos(w), sw = std::sin(w);
    const double c2w = std::cos(2.0 * w), s2w = std::sin(2.0 * w);
    const double nr = c.b0 + c.b1 * cw + c.b2 * c2w;
    const double ni = c.b1 * sw + c.b2 * s2w;
    const double dr = 1.0 + c.a1 * cw + c.a2 * c2w;
    const double di = c.a1 * sw + c.a2 * s2w;
    // The ratio is of powers, hence 10 and not 20; the added 1e-30 puts the floor at -300 dB.
    return 10.0 * std::log10((nr * nr + ni * ni) / (dr * dr + di * di) + 1e-30);
}

}  // namespace qelmar::eq
