// Batched true-peak estimates, compiled for several instruction sets and chosen
// once for the running CPU.
#pragma once

namespace qelmar::maximizer {

// Extra samples a caller must allow after the last window and after the last
// result, since the kernels work in groups of kTruePeakGroup.
constexpr int kTruePeakGroup = 16;

// The interpolation taps in the forms the kernels read, prepared once per filter bank.
struct TruePeakTaps {
    double taps[7][24];  // phase-major, as the filter bank holds them
    float floatTaps[7][24];
    // Phase 8 - k mirrors phase k (tap j of one is tap 23 - j of the other): for k = 1..4,
    // the halves of tap j + tap 23 - j and, for k = 1..3, of tap j - tap 23 - j, j < 12.
    float mirrorSum[4][12];
    float mirrorDiff[3][12];
    double absSum;    // the largest sum of |tap| of a phase, at least 1
    double outerSum;  // the largest sum of |tap| outside taps 8..15 of a phase
};
// taps: 7 phases of 24 taps, phase-major.
void PrepareTruePeakTaps(const double* taps, TruePeakTaps& out);

// out[i] = the true-peak estimate of the window x[i .. i + 23] (x[i + 11] is the
// detection point) for i < count.
// A group of windows none of whose estimates can exceed `level` gets 0 instead
// (callers pass a level under which no estimate can matter to them; 0 computes all).
// x must be readable up to index count + 23 + kTruePeakGroup, out writable up to
// count + kTruePeakGroup.
using TruePeakBlockFn = void (*)(const TruePeakTaps& taps, const double* x, int count, double level, double* out);

struct TruePeakKernels {
    TruePeakBlockFn estimate;
    const char* name;
    // true: the scalar estimate bit for bit (sums in double). false: the phase sums in
    // float, each estimate within 1e-5 * (the window's largest |sample|) of the scalar one.
    bool exact;
};

// The kernels the limiter runs: float sums, the fastest set the CPU supports (AVX-512,
// AVX2 or the baseline). The AVX2 and AVX-512 sets fuse multiply-adds, so their bits
// differ from the baseline's, each within the float bound above.
const TruePeakKernels& SelectedTruePeakKernels();
// The baseline float kernels, for comparison in tests.
const TruePeakKernels& BaselineTruePeakKernels();
// The double kernels (the scalar estimate bit for bit): the fastest set, and the baseline.
const TruePeakKernels& ExactTruePeakKernels();
const TruePeakKernels& ExactBaselineTruePeakKernels();
// Every kernel set the CPU supports, float and double, fastest first, up to capacity;
// returns how many.
int SupportedTruePeakKernels(const TruePeakKernels** out, int capacity);

}  // namespace qelmar::maximizer
