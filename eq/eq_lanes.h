// The equalizer's per-band work across all eight bands at once: the dynamics detectors in sixteen
// lanes (2 * band + channel) and the gain computer in eight. One kernel per instruction set; the
// engine picks one at load.
#pragma once

#include <cstdint>

namespace qelmar::eq {

constexpr int kDetectorLanes = 16;

// Runs every lane's band-pass (coefficients c[0..4][lane]: b0, b1, b2, a1, a2, with b1 = 0) over m
// samples, even lanes on x0 and odd ones on x1; peak[lane] is the lane's largest |output|. Only
// the lanes whose bit is set in lanes keep their new states.
void RunDetectorLanes(const double* x0, const double* x1, int32_t m, const double (*c)[kDetectorLanes], double* s1,
                      double* s2, uint32_t lanes, double* peak);
// The same with fused multiply-adds (within the last bits of it): AVX2 and AVX-512, the same bits.
void RunDetectorLanesFma(const double* x0, const double* x1, int32_t m, const double (*c)[kDetectorLanes], double* s1,
                         double* s2, uint32_t lanes, double* peak);
void RunDetectorLanes512(const double* x0, const double* x1, int32_t m, const double (*c)[kDetectorLanes], double* s1,
                         double* s2, uint32_t lanes, double* peak);

// Sub-blocks (steps) of every band's dynamics, lane by lane with the operations of the band by
// band form, so its bits: level = 20 log10(max(1e-7, peak)), envelope, gain computer and the gain's
// smoothing; then a Bell's coefficients from its total gain (base + gain) through A = 10^(total/40)
// and its cached cosine c and alpha. Lanes whose dyn is 0 keep their envelope and gain; their
// other results are not meant to be read. envelope and gain come out as after the last step.
// b0..a2[k] are the coefficients in force at step k: new where the total differs from the step
// before (lastTotal before the first), else those before (last[b0, b1, b2, a1, a2] before the first).
struct DynamicLanesIo {
    static constexpr int kMaxSteps = 16;
    double envelope[8], gain[8], threshold[8], range[8], attack[8], release[8];
    long long dyn[8];  // -1: the band's dynamics run
    double base[8], c[8], alpha[8];
    double lastTotal[8], last[5][8];
    double peak[kMaxSteps][8];
    double total[kMaxSteps][8], b0[kMaxSteps][8], b1[kMaxSteps][8], b2[kMaxSteps][8], a1[kMaxSteps][8],
        a2[kMaxSteps][8];
};

// steps: 1..kMaxSteps.
void DynamicLanes(DynamicLanesIo& io, int steps);
void DynamicLanesAvx2(DynamicLanesIo& io, int steps);
void DynamicLanes512(DynamicLanesIo& io, int steps);

// Stereo sections in a chain whose coefficients change every 16 samples (AVX-512 only): count
// (1..16) sections over m samples of io.x0 and io.x1 (left, right) in place, each output times
// io.g; coef holds the coefficients at the start, row q (b0, b1, b2, a1, a2) at q * kSkewLanes,
// lane 2 * section + channel; s1 and s2 are the states in the same lanes. The sections in
// moving.sections take sub-block k's coefficients (both channels) from
// moving.rows[q][k * moving.stride + moving.band[section]] from k = 1 on. The sections run skewed,
// each one sample behind the one before, so that no step waits on itself; the operations per
// section and sample are those of the plain chain with fused multiply-adds (y = b0 x + s1,
// s1 = (b1 x + s2) - a1 y, s2 = b2 x - a2 y), so its bits.
constexpr int kSkewLanes = 32;
struct SkewMoving {
    uint32_t sections = 0;
    const double* rows[5] = {};
    int32_t stride = 0;
    int32_t band[kSkewLanes / 2] = {};
};
struct SkewChannels {
    double* x0;
    double* x1;
    double g;
};
void RunSkewedSections512(const SkewChannels& io, int32_t m, const double* coef, double* s1, double* s2, int count,
                          const SkewMoving& moving);

}  // namespace qelmar::eq
