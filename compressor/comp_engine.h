// Feed-forward peak compressor in the dB domain: sidechain high-pass, stereo link,
// soft knee, one-pole gain smoothing, make-up and dry/wet mix. All float64.
#pragma once

#include "compressor/comp_params.h"

#include <cstdint>

namespace qelmar::compressor {

// Transposed direct-form II biquad, coefficients normalized by a0.
struct SidechainHpf {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double z1 = 0.0;
    double z2 = 0.0;
};

struct CompEngine {
    double sampleRate = 44100.0;
    double attackCoef = 0.0;   // used while the gain falls
    double releaseCoef = 0.0;  // used otherwise
    double gainDb[2] = {0.0, 0.0};
    double blockReductionDb = 0.0;  // largest reduction of the last block, >= 0
    bool bypassed = false;          // output samples left untouched
    double thresholdDb = -18.0;
    double ratio = 4.0;
    double attackMs = 10.0;
    double releaseMs = 120.0;
    double kneeDb = 6.0;
    double makeupDb = 0.0;
    double mix = 1.0;
    double scHpfHz = 20.0;
    double link = 1.0;
    SidechainHpf hpf[2];

    // Clears filter states, smoothed gains and the block reduction; coefficients stay.
    void reset();

    // Processes count samples of channels (at most 2 used) in place. main[j] is
    // channel j's work buffer, detector[j] drives channel j's filter (it may be main[j]).
    void processBlock(double* const* main, const double* const* detector, int32_t channels, int32_t count);
};

// The render loop exists in a portable build and, on x86-64, AVX2 and AVX-512 builds
// with the same arithmetic. The fastest the processor supports is chosen at load time.
enum class CompKernelKind { Portable, Avx2, Avx512 };
bool CompSelectKernel(CompKernelKind kind);  // false: not available here
CompKernelKind CompActiveKernel();

// 48000 for a sample rate that is not a positive finite number.
double CompSafeSampleRate(double sampleRate);

// Plain values and coefficients from the normalized values of ids 0..9 (8 unused)
// and engine.sampleRate. Filter states and smoothed gains are kept.
void CompUpdateEngine(CompEngine& engine, const double* normalized);

// Target gain change in dB (<= 0) of the static curve at level x: threshold t,
// knee width w, ratio r. Written as a gain so that ratio 1 gives exactly 0.
inline double CompTargetGainDb(double x, double t, double w, double r)
{
    const double d = x - t;
    if (2.0 * d < -w)
        return 0.0;
    const double slope = 1.0 / r - 1.0;
    if (w > 0.0 && 2.0 * (d < 0.0 ? -d : d) <= w) {
        const double k = d + 0.5 * w;
        return slope * k * k / (2.0 * w);
    }
    return slope * d;
}

// Output level of the static curve (dB in, dB out).
inline double CompStaticCurveDb(double x, double t, double w, double r)
{
    return x + CompTargetGainDb(x, t, w, r);
}

}  // namespace qelmar::compressor
