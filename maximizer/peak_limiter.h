// Two-stage look-ahead peak limiter with optional 8-times true-peak detection.
#pragma once

#include "maximizer/true_peak_kernels.h"

#include <cstdint>
#include <vector>

namespace qelmar::maximizer {

// Sample rates outside (0, kMaxLimiterRate] or not finite are replaced before use.
constexpr double kFallbackSampleRate = 48000.0;
constexpr double kMaxLimiterRate = 1536000.0;
double SanitizeSampleRate(double fs);

// Per-sample recovery coefficient for a release time in ms (below 1 ms counts as 1 ms).
double LimiterReleaseCoef(double sampleRate, double releaseMs);

// Row k - 1 holds phase k (k/8 of a sample after the detection point); tap j
// multiplies the sample j - 11 after the detection point.
struct TruePeakFilterBank {
    double taps[7][24];
};

// Sliding-window minimum over the last `window` indices, in a fixed ring (the
// queue never holds more than window entries, so nothing grows while processing).
// The sample-by-sample form of the limiter's block minima.
struct GainMinWindow {
    struct Entry {
        int64_t index;
        double gain;
    };
    std::vector<Entry> ring;  // window + 1 entries
    int32_t head = 0;
    int32_t count = 0;

    void reset(int32_t window);
    // Adds (index, gain) and drops entries with index <= index - window; returns the minimum.
    double push(int64_t index, double gain, int32_t window);
};

struct PeakLimiter {
    double sampleRate = 44100.0;
    double releaseCoef = 0.999;
    int32_t lookahead = 96;
    int32_t stage1Delay = 104;
    int32_t stage2Delay = 28;
    double ceilingDb = -1.0;
    bool truePeak = true;
    bool bypass = false;

    // Stage-1 output per channel, linear: kStage1History samples of history, then the
    // current chunk (the history is moved down after each chunk).
    std::vector<double> stage1Ring[2];
    std::vector<double> stage2MeanRing;  // 16
    std::vector<double> stage2NeedRing;  // 16
    int32_t stage2MeanWrite = 0;
    int32_t stage2NeedWrite = 0;
    double stage2MeanSum = 0.0;
    double stage2GainState = 1.0;

    TruePeakFilterBank filterBank{};
    std::vector<double> inputRing[2];  // stage1Delay + 32 samples
    std::vector<double> meanRing;      // L
    int32_t inputWrite = 0;
    int32_t meanWrite = 0;
    // Stage-1 needed gains: the last L - 1, then the current chunk's; the window minima
    // are taken from them chunk by chunk (the same values GainMinWindow gives).
    std::vector<double> needLinear;
    std::vector<double> needFromStart;
    std::vector<double> needToEnd;
    std::vector<double> windowMin;
    double meanSum = 0.0;
    double gainState = 1.0;
    double blockReductionDb = 0.0;
    double blockOutputPeak = 0.0;
    int32_t meanCount = 0;
    int64_t sampleIndex = 0;

    // Detection works on chunks of at most kChunk samples with linear histories.
    static constexpr int32_t kChunk = 256;
    static constexpr int32_t kInputHistory = 23;
    static constexpr int32_t kStage1History = 32;
    std::vector<double> inputLinear[2];
    std::vector<double> detectScratch[2];
    std::vector<double> detected;
    const TruePeakKernels* kernels = &SelectedTruePeakKernels();
    TruePeakTaps kernelTaps{};  // filterBank as the kernels read it (buildFilterBank)

    void prepare(double fs);
    void buildFilterBank();
    void reset();
    void beginBlock();
    // Limits min(channels, 2) channels in place; channels <= 0 advances as silence.
    // Allocates nothing.
    void process(double* const* buffers, int32_t channels, int32_t samples);
    // a.process(aBuffers, ...) and b.process(bBuffers, ...), the same bits, run side by side
    // (the two sets of buffers must not overlap).
    static void ProcessPair(PeakLimiter& a, double* const* aBuffers, PeakLimiter& b, double* const* bBuffers,
                            int32_t channels, int32_t samples);
    // True-peak estimate around ring[position], positions taken modulo length.
    double truePeakAt(const double* ring, int32_t length, int32_t position) const;

    int32_t latency() const { return stage1Delay + stage2Delay; }

    // Estimate from 24 samples: window[11] is the detection point.
    double estimateWindow(const double* window) const;

private:
    template <bool kPair>
    static void processLanes(PeakLimiter& first, double* const* firstBuffers, PeakLimiter* second,
                             double* const* secondBuffers, int32_t channels, int32_t samples);
    // detected[i] = the largest detection value of the n windows starting at
    // lines[ch] + i, i < count.
    // Values that cannot exceed threshold may be given as 0.
    void detectChunk(double* const* lines, int n, int32_t count, double threshold);
};

}  // namespace qelmar::maximizer
