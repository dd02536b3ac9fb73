/*
 * Runs the equalizer's recursive filters and gain smoothing on many bands or sections at once, one
 * per vector lane or pair of lanes. The kernels share one pattern: load the caller's states into
 * local vectors, run the samples or steps, then write the states back, under a mask where some
 * lanes must keep theirs. The detector kernels filter independent lanes side by side. The skewed
 * kernel handles a chain, where each section needs the output of the one before, by letting the
 * sections work on different samples in the same step. The dynamics kernel turns peaks into gains
 * and those into Bell coefficients. Nothing is kept here between calls.
 */
#include "eq/eq_lanes.h"

#include "eq/eq_fast_math.h"

#include <algorithm>
#include <cstring>

#include <immintrin.h>

namespace qelmar::eq {

namespace {

using v2d = double __attribute__((vector_size(16)));
// Has to stay a multiple of 8, because the kernels split the lanes into vectors of 2, 4 and 8 with
// no loop for a remainder.
constexpr int kLanes = kDetectorLanes;

}  // namespace

// A band-pass has b1 = 0, so s1 = s2 - a1 y: the bits of b1 x - a1 y + s2 for finite x.
void RunDetectorLanes(const double* x0, const double* x1, int32_t m, const double (*c)[kLanes], double* s1io,
                      double* s2io, uint32_t lanes, double* peak)
{
    // The peaks start at 0, so m = 0 reports 0 in every lane and leaves the states as they were.
    v2d s1[kLanes / 2], s2[kLanes / 2], pk[kLanes / 2];
    for (int k = 0; k < kLanes / 2; ++k) {
        s1[k] = v2d{s1io[2 * k], s1io[2 * k + 1]};
        s2[k] = v2d{s2io[2 * k], s2io[2 * k + 1]};
        pk[k] = v2d{0.0, 0.0};
    }
    for (int32_t i = 0; i < m; ++i) {
        const v2d x = {x0[i], x1[i]};
        for (int k = 0; k < kLanes / 2; ++k) {
            const v2d c0 = {c[0][2 * k], c[0][2 * k + 1]}, c2 = {c[2][2 * k], c[2][2 * k + 1]},
                      c3 = {c[3][2 * k], c[3][2 * k + 1]}, c4 = {c[4][2 * k], c[4][2 * k + 1]};
            // The order matters: y needs the old s1, and s1 needs the old s2 before the next line
            // replaces it.
            const v2d y = c0 * x + s1[k];
            s1[k] = s2[k] - c3 * y;
            s2[k] = c2 * x - c4 * y;
            const v2d a = y < 0.0 ? -y : y;
            // A NaN compares false and leaves the peak as it was.
            pk[k] = a > pk[k] ? a : pk[k];
        }
    }
    // Every lane reports its peak, but only the chosen ones store their states. Lane 5, for
    // example, is element 1 of vector 2.
    for (int l = 0; l < kLanes; ++l) {
        if (lanes & (1u << l)) {
            s1io[l] = s1[l / 2][l % 2];
            s2io[l] = s2[l / 2][l % 2];
        }
        peak[l] = pk[l / 2][l % 2];
    }
}

// Four lanes to a vector. The CPU must have AVX2 and FMA. The fused operations and their order are
// those of RunDetectorLanes512; changing them in one kernel alone would make the two differ in
// their last bits.
__attribute__((target("avx2,fma"))) void RunDetectorLanesFma(const double* x0, const double* x1, int32_t m,
                                                             const double (*c)[kLanes], double* s1io, double* s2io,
                                                             uint32_t lanes, double* peak)
{
    constexpr int kV = kLanes / 4;
    __m256d c0[kV], c2[kV], c3[kV], c4[kV], s1[kV], s2[kV], pk[kV];
    for (int k = 0; k < kV; ++k) {
        c0[k] = _mm256_loadu_pd(c[0] + 4 * k);
        c2[k] = _mm256_loadu_pd(c[2] + 4 * k);
        c3[k] = _mm256_loadu_pd(c[3] + 4 * k);
        c4[k] = _mm256_loadu_pd(c[4] + 4 * k);
        s1[k] = _mm256_loadu_pd(s1io + 4 * k);
        s2[k] = _mm256_loadu_pd(s2io + 4 * k);
        pk[k] = _mm256_setzero_pd();
    }
    const __m256d sign = _mm256_set1_pd(-0.0);
    for (int32_t i = 0; i < m; ++i) {
        // The pair is repeated so that even lanes read x0 and odd lanes x1 in every vector.
        const __m256d x = _mm256_setr_pd(x0[i], x1[i], x0[i], x1[i]);
        for (int k = 0; k < kV; ++k) {
            const __m256d y = _mm256_fmadd_pd(c0[k], x, s1[k]);
            s1[k] = _mm256_fnmadd_pd(c3[k], y, s2[k]);
            // c2 x is rounded on its own before the fused step.
            s2[k] = _mm256_fnmadd_pd(c4[k], y, _mm256_mul_pd(c2[k], x));
            // Clearing the sign bit gives the absolute value. The running peak is the second
            // operand because max returns that one when either is NaN, as the comparison in
            // RunDetectorLanes does.
            pk[k] = _mm256_max_pd(_mm256_andnot_pd(sign, y), pk[k]);
        }
    }
    for (int k = 0; k < kV; ++k) {
        // Vector k owns bits 4k to 4k + 3, and the masked store writes the elements whose top bit
        // is set. With lanes = 0x30 vector 1 sees 3 and stores lanes 4 and 5; the other states in
        // memory are not written.
        const uint32_t bits = lanes >> (4 * k);
        const __m256i keep =
            _mm256_setr_epi64x(bits & 1 ? -1 : 0, bits & 2 ? -1 : 0, bits & 4 ? -1 : 0, bits & 8 ? -1 : 0);
        _mm256_maskstore_pd(s1io + 4 * k, keep, s1[k]);
        _mm256_maskstore_pd(s2io + 4 * k, keep, s2[k]);
        _mm256_storeu_pd(peak + 4 * k, pk[k]);
    }
}

// GCC 12's AVX-512 headers trip its own uninitialized-value warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"

__attribute__((target("avx512f,avx512dq,avx512vl"))) void RunDetectorLanes512(const double* x0, const double* x1,
                                                                              int32_t m, const double (*c)[kLanes],
                                                                              double* s1io, double* s2io,
                                                                              uint32_t lanes, double* peak)
{
    constexpr int kV = kLanes / 8;
    __m512d c0[kV], c2[kV], c3[kV], c4[kV], s1[kV], s2[kV], pk[kV];
    for (int k = 0; k < kV; ++k) {
        c0[k] = _mm512_loadu_pd(c[0] + 8 * k);
        c2[k] = _mm512_loadu_pd(c[2] + 8 * k);
        c3[k] = _mm512_loadu_pd(c[3] + 8 * k);
        c4[k] = _mm512_loadu_pd(c[4] + 8 * k);
        s1[k] = _mm512_loadu_pd(s1io + 8 * k);
        s2[k] = _mm512_loadu_pd(s2io + 8 * k);
        pk[k] = _mm512_setzero_pd();
    }
    for (int32_t i = 0; i < m; ++i) {
        // Repeats the left and right samples four times, once for each pair of lanes.
        const __m512d x = _mm512_broadcast_f64x2(_mm_setr_pd(x0[i], x1[i]));
        for (int k = 0; k < kV; ++k) {
            const __m512d y = _mm512_fmadd_pd(c0[k], x, s1[k]);
            s1[k] = _mm512_fnmadd_pd(c3[k], y, s2[k]);
            s2[k] = _mm512_fnmadd_pd(c4[k], y, _mm512_mul_pd(c2[k], x));
            pk[k] = _mm512_max_pd(_mm512_abs_pd(y), pk[k]);
        }
    }
    for (int k = 0; k < kV; ++k) {
        // The cast keeps the low eight bits, which are this vector's lanes.
        const __mmask8 keep = static_cast<__mmask8>(lanes >> (8 * k));
        _mm512_mask_storeu_pd(s1io + 8 * k, keep, s1[k]);
        _mm512_mask_storeu_pd(s2io + 8 * k, keep, s2[k]);
        _mm512_storeu_pd(peak + 8 * k, pk[k]);
    }
}

namespace {

// One step of the skewed chain over Z vectors of four stereo sections. A section's input is what
// the section before it produced in the previous step, so all of them can run at once. Edge is for
// steps where some sections are before the first sample or past the last one; it costs a mask per
// vector that the middle steps do without.
template <int Z, bool Edge>
__attribute__((target("avx512f,avx512dq,avx512vl"), always_inline)) inline void SkewStep(
    const SkewChannels& io, int32_t m, int32_t t, const double* coef, const SkewMoving& moving, __m512d (*c)[5],
    __m512d* s1, __m512d* s2, __m512d* y)
{
    // Section 4z + j runs sample t - 4z - j; a moving section whose sample starts a sub-block
    // takes up that sub-block's coefficients.
    for (int z = 0; z < Z; ++z) {
        // Section j of this vector is at sample first - j, so j = first & 15 is the one at a
        // multiple of 16, if it is below 4. At t = 18 and z = 0, j is 2 and u is 16: section 2
        // takes up sub-block 1. Sub-block 0 is left out because coef already holds it, and a
        // negative u has not begun.
        const int32_t first = t - 4 * z;
        const int j = first & 15;
        const int32_t u = first - j;
        if (j < 4 && u > 0 && u < m && ((moving.sections >> (4 * z + j)) & 1u)) {
            const __mmask8 lanes = static_cast<__mmask8>(3u << (2 * j));
            const int32_t at = (u >> 4) * moving.stride + moving.band[4 * z + j];
            for (int q = 0; q < 5; ++q)
                c[z][q] = _mm512_mask_broadcastsd_pd(c[z][q], lanes, _mm_load_sd(moving.rows[q] + at));
        }
    }
    // Past the end zeros push the last samples through the chain; the Edge mask keeps them out of
    // the states.
    const __m128d in = t < m ? _mm_setr_pd(io.x0[t], io.x1[t]) : _mm_setzero_pd();
    __m512d x[Z];
    // Moves everything up by one section, two lanes: the new input pair lands in lanes 0 and 1,
    // and the outputs in lanes 0 to 5 go to lanes 2 to 7.
    x[0] = _mm512_castsi512_pd(
        _mm512_alignr_epi64(_mm512_castpd_si512(y[0]), _mm512_castpd_si512(_mm512_broadcast_f64x2(in)), 6));
    // The top pair of each vector carries over into the next. All inputs are collected before the
    // loop below overwrites y; otherwise a section would read an output of the current step.
    for (int z = 1; z < Z; ++z)
        x[z] = _mm512_castsi512_pd(_mm512_alignr_epi64(_mm512_castpd_si512(y[z]), _mm512_castpd_si512(y[z - 1]), 6));
    for (int z = 0; z < Z; ++z) {
        const __m512d yy = _mm512_fmadd_pd(c[z][0], x[z], s1[z]);
        const __m512d n1 = _mm512_fnmadd_pd(c[z][3], yy, _mm512_fmadd_pd(c[z][1], x[z], s2[z]));
        const __m512d n2 = _mm512_fnmadd_pd(c[z][4], yy, _mm512_mul_pd(c[z][2], x[z]));
        if (Edge) {
            // Only the sections with a sample in [0, m) at this step move.
            __mmask8 run = 0;
            for (int j = 0; j < 4; ++j) {
                const int32_t u = t - 4 * z - j;
                if (u >= 0 && u < m)
                    run |= static_cast<__mmask8>(3u << (2 * j));
            }
            s1[z] = _mm512_mask_mov_pd(s1[z], run, n1);
            s2[z] = _mm512_mask_mov_pd(s2[z], run, n2);
        } else {
            s1[z] = n1;
            s2[z] = n2;
        }
        // Stored even for sections out of range. A section in range never reads such a value,
        // since its predecessor held the same sample one step earlier.
        y[z] = yy;
    }
    // The last section is 4Z - 1 samples behind the input, so writing in place only reaches
    // samples that have been read.
    const int32_t out = t - (4 * Z - 1);
    if (out >= 0 && out < m) {
        const __m128d v = _mm_mul_pd(_mm512_extractf64x2_pd(y[Z - 1], 3), _mm_set1_pd(io.g));
        _mm_storel_pd(io.x0 + out, v);
        _mm_storeh_pd(io.x1 + out, v);
    }
}

// Runs count sections in Z vectors, with Z the count divided by four and rounded up. The output is
// always taken from the last pair of the last vector, which is why the unused lanes must hand
// their input on unchanged.
template <int Z>
__attribute__((target("avx512f,avx512dq,avx512vl"))) void RunSkewed(const SkewChannels& io, int32_t m,
                                                                    const double* coef, double* s1io, double* s2io,
                                                                    int count, const SkewMoving& moving)
{
    // Lanes past count run as the identity and keep their states.
    __m512d c[Z][5], s1[Z], s2[Z], y[Z];
    for (int z = 0; z < Z; ++z) {
        // With count = 6 the first vector has 4 live sections and mask 0xff, the second has 2 and
        // mask 0x0f.
        const int live = std::min(4, count - 4 * z);
        const __mmask8 lanes = static_cast<__mmask8>((1u << (2 * live)) - 1u);
        c[z][0] = _mm512_mask_loadu_pd(_mm512_set1_pd(1.0), lanes, coef + 8 * z);
        for (int q = 1; q < 5; ++q)
            c[z][q] = _mm512_maskz_loadu_pd(lanes, coef + q * kSkewLanes + 8 * z);
        s1[z] = _mm512_maskz_loadu_pd(lanes, s1io + 8 * z);
        s2[z] = _mm512_maskz_loadu_pd(lanes, s2io + 8 * z);
        y[z] = _mm512_setzero_pd();
    }
    // The last section finishes lag steps after the first. With Z = 2 and m = 100, steps 0 to 6
    // and 100 to 106 are edges and 7 to 99 have every section in range. If m is not above lag, the
    // middle loop does not run at all.
    const int32_t lag = 4 * Z - 1;
    const int32_t steps = m + lag;
    int32_t t = 0;
    for (; t < std::min(lag, steps); ++t)
        SkewStep<Z, true>(io, m, t, coef, moving, c, s1, s2, y);
    for (; t < m; ++t)
        SkewStep<Z, false>(io, m, t, coef, moving, c, s1, s2, y);
    for (; t < steps; ++t)
        SkewStep<Z, true>(io, m, t, coef, moving, c, s1, s2, y);
    for (int z = 0; z < Z; ++z) {
        const int live = std::min(4, count - 4 * z);
        const __mmask8 lanes = static_cast<__mmask8>((1u << (2 * live)) - 1u);
        // Masked, so that the caller's states past count are not written.
        _mm512_mask_storeu_pd(s1io + 8 * z, lanes, s1[z]);
        _mm512_mask_storeu_pd(s2io + 8 * z, lanes, s2[z]);
    }
}

}  // namespace

void RunSkewedSections512(const SkewChannels& io, int32_t m, const double* coef, double* s1, double* s2, int count,
                          const SkewMoving& moving)
{
    // Rounds up to whole vectors: 5 sections take 2. A count outside 1 to 16 leaves the samples
    // and states as they are.
    switch ((count + 3) / 4) {
    case 1:
        RunSkewed<1>(io, m, coef, s1, s2, count, moving);
        break;
    case 2:
        RunSkewed<2>(io, m, coef, s1, s2, count, moving);
        break;
    case 3:
        RunSkewed<3>(io, m, coef, s1, s2, count, moving);
        break;
    case 4:
        RunSkewed<4>(io, m, coef, s1, s2, count, moving);
        break;
    default:
        break;
    }
}

#pragma GCC diagnostic pop

namespace {

// Always inlined, so that each wrapper below compiles it for its own instruction set. V must span
// exactly the eight doubles of the io arrays, and steps may not exceed kMaxSteps, the size of the
// local arrays.
template <typename V, typename I, typename U>
__attribute__((always_inline)) inline void DynamicLanesBody(DynamicLanesIo& io, int steps)
{
    V env, gain, thr, range, aA, aR, base, c, alpha;
    I dyn;
    std::memcpy(&env, io.envelope, sizeof env);
    std::memcpy(&gain, io.gain, sizeof gain);
    std::memcpy(&thr, io.threshold, sizeof thr);
    std::memcpy(&range, io.range, sizeof range);
    std::memcpy(&aA, io.attack, sizeof aA);
    std::memcpy(&aR, io.release, sizeof aR);
    std::memcpy(&dyn, io.dyn, sizeof dyn);
    std::memcpy(&base, io.base, sizeof base);
    std::memcpy(&c, io.c, sizeof c);
    std::memcpy(&alpha, io.alpha, sizeof alpha);
    // The levels and the coefficients do not depend on the step before: each in a pass of its own,
    // so that only the envelope and the gain run step after step.
    V levelDb[DynamicLanesIo::kMaxSteps];
    for (int k = 0; k < steps; ++k) {
        V peak;
        std::memcpy(&peak, io.peak[k], sizeof peak);
        // The floor stands for -140 dB and keeps the argument positive and normal, as the
        // logarithm requires. A NaN peak also takes the floor.
        const V floor = V{} + 1e-7;
        V level = floor < peak ? peak : floor;  // std::max(1e-7, peak)
        Log10PositiveLanes<V, I>(level);
        levelDb[k] = 20.0 * level;
    }
    V total[DynamicLanesIo::kMaxSteps];
    for (int k = 0; k < steps; ++k) {
        // The coefficient is the share of the old distance that remains, so 0 jumps and values
        // near 1 move slowly. From -40 towards -20 dB with aA = 0.5 the envelope goes to -30.
        const V e = levelDb[k] + (env - levelDb[k]) * (env < levelDb[k] ? aA : aR);
        const V over = e - thr;
        // The cut grows in proportion and reaches the full range 6 dB over the threshold. With a
        // range of 12, 3 dB over gives -6 and 9 dB over gives 18, limited to -12.
        const V scaled = over * range / 6.0;
        const V zero = {};
        const V target = over > 0.0 ? -(range < scaled ? range : scaled) : zero;
        // Attack applies while the gain is heading down, release while it returns.
        const V g = target + (gain - target) * (target < gain ? aA : aR);
        env = dyn != 0 ? e : env;
        gain = dyn != 0 ? g : gain;
        total[k] = base + gain;
    }
    // Only the envelope and gain are written back to their inputs; the total and coefficients in
    // force at the end are in row steps - 1 of the output arrays.
    std::memcpy(io.envelope, &env, sizeof env);
    std::memcpy(io.gain, &gain, sizeof gain);
    V lastTotal, l0, l1, l2, l3, l4;
    std::memcpy(&lastTotal, io.lastTotal, sizeof lastTotal);
    std::memcpy(&l0, io.last[0], sizeof l0);
    std::memcpy(&l1, io.last[1], sizeof l1);
    std::memcpy(&l2, io.last[2], sizeof l2);
    std::memcpy(&l3, io.last[3], sizeof l3);
    std::memcpy(&l4, io.last[4], sizeof l4);
    for (int k = 0; k < steps; ++k) {
        // A Bell's gain at its centre is A squared, hence 40 and not 20: a total of 6 dB gives A =
        // 1.4125, and its square is 1.995.
        V A = total[k] / 40.0;
        Exp10SmallLanes<V, U>(A);
        const V c2 = -2 * c, aa = alpha * A, ad = alpha / A;
        const V a0 = 1 + ad;
        // All ones where the total changed. New coefficients are computed for every lane but taken
        // only there, so a steady lane keeps the exact bits it had, including those handed in
        // through io.last.
        const I moved = total[k] != lastTotal;
        l0 = moved ? (1 + aa) / a0 : l0;
        l1 = moved ? c2 / a0 : l1;
        l2 = moved ? (1 - aa) / a0 : l2;
        l3 = moved ? c2 / a0 : l3;
        l4 = moved ? (1 - ad) / a0 : l4;
        // Updated after the comparison, so that the next step is measured against this one.
        lastTotal = total[k];
        std::memcpy(io.total[k], &total[k], sizeof total[k]);
        std::memcpy(io.b0[k], &l0, sizeof l0);
        std::memcpy(io.b1[k], &l1, sizeof l1);
        std::memcpy(io.b2[k], &l2, sizeof l2);
        std::memcpy(io.a1[k], &l3, sizeof l3);
        std::memcpy(io.a2[k], &l4, sizeof l4);
    }
}

}  // namespace

using v8d = double __attribute__((vector_size(64)));
using v8i = long long __attribute__((vector_size(64)));
using v8u = unsigned long long __attribute__((vector_size(64)));

void DynamicLanes(DynamicLanesIo& io, int steps)
{
    DynamicLanesBody<v8d, v8i, v8u>(io, steps);
}

// The caller has to make sure that the CPU has AVX2 before calling this.
__attribute__((target("avx2"))) void DynamicLanesAvx2(DynamicLanesIo& io, int steps)
{
    DynamicLanesBody<v8d, v8i, v8u>(io, steps);
}

// Needs a CPU with AVX-512 F and DQ; each of the eight-lane vectors then fits one register.
__attribute__((target("avx512f,avx512dq"))) void DynamicLanes512(DynamicLanesIo& io, int steps)
{
    DynamicLanesBody<v8d, v8i, v8u>(io, steps);
}

}  // namespace qelmar::eq
