// The maximizer's signal path: width, gain, "Character" saturation with level
// compensation, the main limiter, and loudness-matched auto gain.
#pragma once

#include "maximizer/max_params.h"
#include "maximizer/peak_limiter.h"

#include <cstdint>
#include <vector>

namespace qelmar::maximizer {

// K-weighted (BS.1770) loudness of one or two channels.
struct LoudnessMeter {
    double shelfB0 = 1.0, shelfB1 = 0.0, shelfB2 = 0.0, shelfA1 = 0.0, shelfA2 = 0.0;
    double hpB0 = 1.0, hpB1 = 0.0, hpB2 = 0.0, hpA1 = 0.0, hpA2 = 0.0;
    double shelfX1[2] = {}, shelfX2[2] = {}, shelfY1[2] = {}, shelfY2[2] = {};
    double hpX1[2] = {}, hpX2[2] = {}, hpY1[2] = {}, hpY2[2] = {};
    double mean = 0.0;
    int64_t count = 0;
    int64_t window = 19200;

    // K-weighting for fs, window 400 ms, states cleared.
    void prepare(double fs);
    void push(int32_t channels, double in0, double in1);
    // push for n frames; in1 is read only with two channels.
    void pushBlock(int32_t channels, const double* in0, const double* in1, int32_t n);
    // Ready when count >= window / 2 and mean > 0.
    bool loudness(double& lufs) const;
};

// a.pushBlock(2, a0, a1, n) and b.pushBlock(2, b0, b1, n), the same bits.
void PushStereoPair(LoudnessMeter& a, const double* a0, const double* a1, LoudnessMeter& b, const double* b0,
                    const double* b1, int32_t n);

// Where the auto gain acts. Up to a character of 0.6 all of it goes before the
// saturation; above, a growing share moves behind the compensation (all of it at 1):
// with heavy clipping a gain before the tanh only clips harder, and the compensation
// takes the level back out, so the loudness loop would lose its hold. The shares in
// dB are w = (1 - c) / 0.4 before and 1 - w after.
constexpr double kAutoGainSplitStart = 0.6;
void SplitAutoGain(double character, double autoGainDb, double autoGainLin, double& beforeLin, double& afterLin);

// Upper limit of the energy-compensation ratio (24 dB). Below a character of 0.75
// the ratio stays under 1 / (1 - c) <= 4 on its own.
constexpr double kMaxEnergyRatio = 16.0;

// Over-ceiling compensation: 10^((postOver - preOver) / 20) with the overs in dB
// above ceilingLin, computed without logarithms.
double OverCeilingGain(double heldPeakPre, double heldPeakPost, double ceilingLin);

// The engine's values derived from the normalized parameters 0..5.
struct MaxSettings {
    double gainLin = 1.0;
    double character = 0.0;  // 0..1
    double drive = 1.0;
    double width = 1.0;  // 0..2
    double ceilingDb = -1.0;
    double releaseMs = 100.0;
    bool truePeak = true;
};
MaxSettings BuildMaxSettings(const double* normalized);

struct MaxEngine {
    // Spans never exceed this many samples unless setSpanCapacity changes it.
    static constexpr int32_t kDefaultSpanCapacity = 1024;

    PeakLimiter limiter;
    PeakLimiter referenceLimiter;
    LoudnessMeter referenceMeter;
    LoudnessMeter outputMeter;
    std::vector<double> referenceBuffers[2];
    std::vector<double> gainedBuffers[2];  // the gained signal of the span, before saturation
    std::vector<double> statBuffers[4];    // per-sample statistics of the span
    // std::tanh per sample instead of FastTanh (within 4 ulp of it): the reference in tests.
    bool exactTanh = false;
    double autoGainDb = 0.0;
    double autoGainLin = 1.0;
    int64_t updateCounter = 0;
    double character = 0.0;
    double width = 1.0;
    double ceilingDb = -1.0;
    bool bypass = false;
    double gainLin = 1.0;
    double drive = 1.0;
    double inputPeak = 0.0;
    double sampleRate = 48000.0;
    double energyCoef = 0.9999;
    double peakDecayCoef = 0.99996;
    double ratioCoef = 0.999;
    double energy[2] = {0.0, 0.0};
    double heldPeak[2] = {0.0, 0.0};
    double ratio = 1.0;
    bool statsPrimed = false;

    MaxEngine();

    // Outside processing: sizes the reference buffers (spans are cut to this length).
    void setSpanCapacity(int32_t samples);
    int32_t spanCapacity() const { return static_cast<int32_t>(referenceBuffers[0].size()); }

    void prepare(double fs);
    // The settings of both limiters and the saturation; bypass is set on its own.
    void applySettings(const MaxSettings& s);

    // One host block: beginBlock, then processSlice over all of it.
    void processBlock(double* const* buffers, int32_t channels, int32_t samples);
    // A host block handed over in several slices: beginBlock once, then each slice.
    void beginBlock();
    void processSlice(double* const* buffers, int32_t channels, int32_t samples);

    int32_t latency() const { return limiter.latency(); }
    // Samples between loudness updates, int(0.05 * fs).
    int64_t updateInterval() const { return static_cast<int64_t>(0.05 * sampleRate); }

private:
    void processSpan(double* const* buffers, int32_t k, int32_t samples, bool matchActive, int64_t interval);
    void loudnessUpdate();
};

}  // namespace qelmar::maximizer
