#include "maximizer/true_peak_kernels.h"

#include "framework/cpu_features.h"

#include <cstdint>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qelmar::maximizer {

namespace {

typedef double V8 __attribute__((vector_size(64)));
typedef int64_t M8 __attribute__((vector_size(64)));

inline __attribute__((always_inline)) V8 Load(const double* p)
{
    V8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline __attribute__((always_inline)) V8 Abs(V8 v)
{
    const M8 mask = M8{} + INT64_MAX;
    return (V8)((M8)v & mask);
}

// Skipping without computing the full sums. No phase's sum exceeds the largest
// sample of its window times the largest sum of |tap| of a phase; nor the magnitude
// of its central taps' sum (taps 8..15) plus the largest sample times the largest
// sum of |tap| outside them. The parabola's vertex lies at most 1/8 above the largest
// phase. The margins cover rounding in the sums.
constexpr int kCentralFirst = 8;
constexpr int kCentralEnd = 16;
static_assert(kCentralEnd - kCentralFirst == 8, "the central bound sums eight taps");
static_assert(kTruePeakGroup >= 16, "the float kernels work on sixteen windows at a time");

struct SkipBounds {
    double quickLevel;    // a window whose samples all stay within this is under the level
    double centralLevel;  // the central bound must stay within this
    double outerSum;      // the largest sum of |tap| outside the central taps, with margin
};

// margin: added to every sum of |tap|, so the bounds also cover sums taken in float
// (0 for the double kernels).
SkipBounds MakeSkipBounds(const TruePeakTaps& t, double level, double margin = 0.0)
{
    const double vertex = 1.125 * (1.0 + 1e-9);
    const double bound = t.absSum + margin;
    return SkipBounds{level / (vertex * bound * (1.0 + 1e-9)), level / vertex,
                      t.outerSum * (1.0 + 1e-9) + 1e-12 + margin};
}

// Whether none of the eight windows starting at x can exceed the level.
inline __attribute__((always_inline)) bool GroupUnder(const double* taps, const double* x, const SkipBounds& bounds)
{
    // Samples x[0 .. 30] feed the eight windows.
    V8 peak = Abs(Load(x));
    peak = peak > Abs(Load(x + 8)) ? peak : Abs(Load(x + 8));
    peak = peak > Abs(Load(x + 16)) ? peak : Abs(Load(x + 16));
    peak = peak > Abs(Load(x + 23)) ? peak : Abs(Load(x + 23));
    double top = peak[0];
    for (int l = 1; l < 8; ++l)
        top = top > peak[l] ? top : peak[l];
    if (top <= bounds.quickLevel)
        return true;
    // Summed as a tree: the order only matters to the rounding margin.
    V8 xc[8];
    for (int j = 0; j < 8; ++j)
        xc[j] = Load(x + kCentralFirst + j);
    V8 bound = V8{};
    for (int k = 0; k < 7; ++k) {
        const double* t = taps + 24 * k + kCentralFirst;
        const V8 sum = ((t[0] * xc[0] + t[1] * xc[1]) + (t[2] * xc[2] + t[3] * xc[3])) +
                       ((t[4] * xc[4] + t[5] * xc[5]) + (t[6] * xc[6] + t[7] * xc[7]));
        bound = bound > Abs(sum) ? bound : Abs(sum);
    }
    bound += top * bounds.outerSum;
    bound = bound > Abs(Load(x + 11)) ? bound : Abs(Load(x + 11));
    bool under = true;
    for (int l = 0; l < 8; ++l)
        under = under && bound[l] <= bounds.centralLevel;
    return under;
}

// The estimate from the phase magnitudes e[0] (the sample itself) .. e[7], one window per lane.
inline __attribute__((always_inline)) void StoreRefined(const V8* e, double* out)
{
    // Largest phase; a tie keeps the lower one.
    V8 best = e[0];
    M8 m = M8{};
    for (int k = 1; k < 8; ++k) {
        const M8 larger = e[k] > best;
        best = larger ? e[k] : best;
        m = larger ? M8{} + k : m;
    }
    V8 a = V8{}, c = V8{};
    for (int k = 1; k <= 6; ++k) {
        const M8 here = m == k;
        a = here ? e[k - 1] : a;
        c = here ? e[k + 1] : c;
    }
    const V8 b = best;
    const V8 o = a - 2.0 * b + c;
    const M8 curved = (m >= 1) & (m <= 6) & (o < 0.0);
    const V8 safeO = curved ? o : V8{} - 1.0;
    const V8 p = 0.5 * (a - c) / safeO;
    const M8 refine = curved & (Abs(p) < 1.0);
    const V8 r = refine ? b - 0.25 * (a - c) * p : b;
    std::memcpy(out, &r, sizeof r);
}

// Eight consecutive windows, one per lane; the same steps as the scalar estimate
// (portable vectors, for CPUs without AVX2).
inline __attribute__((always_inline)) void EstimateGroup(const double* taps, const double* x, const SkipBounds& bounds,
                                                         double* out)
{
    if (GroupUnder(taps, x, bounds)) {
        const V8 zero = V8{};
        std::memcpy(out, &zero, sizeof zero);
        return;
    }
    V8 acc[7] = {};
    for (int j = 0; j < 24; ++j) {
        const V8 xj = Load(x + j);
        for (int k = 0; k < 7; ++k)
            acc[k] += taps[24 * k + j] * xj;
    }
    V8 e[8];
    e[0] = Abs(Load(x + 11));
    for (int k = 1; k < 8; ++k)
        e[k] = Abs(acc[k - 1]);
    StoreRefined(e, out);
}

inline __attribute__((always_inline)) void EstimateAll(const TruePeakTaps& t, const double* x, int count, double level,
                                                       double* out)
{
    const SkipBounds bounds = MakeSkipBounds(t, level);
    for (int i = 0; i < count; i += 8)
        EstimateGroup(&t.taps[0][0], x + i, bounds, out + i);
}

void EstimateBaseline(const TruePeakTaps& t, const double* x, int count, double level, double* out)
{
    EstimateAll(t, x, count, level, out);
}

// The float kernels: the phase sums in float32 over 16 windows at a time, everything
// else in double. Their estimates stay within kFloatSumError * (largest sample of the
// window) of the double ones; the bounds carry that as their margin.
typedef float F16 __attribute__((vector_size(64)));
typedef float F8 __attribute__((vector_size(32)));
constexpr int kFloatGroup = 16;
constexpr double kFloatSumError = 1e-5;

inline __attribute__((always_inline)) F16 LoadF16(const float* p)
{
    F16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline __attribute__((always_inline)) V8 Widen(F16 v, int half)
{
    F8 h;
    std::memcpy(&h, reinterpret_cast<const float*>(&v) + 8 * half, sizeof h);
    return __builtin_convertvector(h, V8);
}

inline __attribute__((always_inline)) void EstimateFloatGroup(const TruePeakTaps& t, const double* x,
                                                              const SkipBounds& bounds, double* out)
{
    const double* taps = &t.taps[0][0];
    const bool under0 = GroupUnder(taps, x, bounds);
    const bool under1 = GroupUnder(taps, x + 8, bounds);
    if (under0 && under1) {
        std::memset(out, 0, sizeof(double) * kFloatGroup);
        return;
    }
    // Samples x[0 .. 38] feed the sixteen windows.
    float xf[kFloatGroup + 24];
    for (int j = 0; j < kFloatGroup + 24; ++j)
        xf[j] = static_cast<float>(x[j]);
    F16 acc[7] = {};
    for (int j = 0; j < 24; ++j) {
        const F16 xj = LoadF16(xf + j);
        for (int k = 0; k < 7; ++k)
            acc[k] += t.floatTaps[k][j] * xj;
    }
    for (int half = 0; half < 2; ++half) {
        V8 e[8];
        e[0] = Abs(Load(x + 11 + 8 * half));
        for (int k = 1; k < 8; ++k)
            e[k] = Abs(Widen(acc[k - 1], half));
        StoreRefined(e, out + 8 * half);
    }
}

inline __attribute__((always_inline)) void EstimateFloatAll(const TruePeakTaps& t, const double* x, int count,
                                                            double level, double* out)
{
    const SkipBounds bounds = MakeSkipBounds(t, level, kFloatSumError);
    for (int i = 0; i < count; i += kFloatGroup)
        EstimateFloatGroup(t, x + i, bounds, out + i);
}

void EstimateFloatBaseline(const TruePeakTaps& t, const double* x, int count, double level, double* out)
{
    EstimateFloatAll(t, x, count, level, out);
}

#if defined(__x86_64__) && defined(__GNUC__)
#define QELMAR_X86_KERNELS 1
// Four consecutive windows, one per lane. Separate multiplies and adds in the
// baseline's order, so both kernels give the same bits.
#define QELMAR_AVX2 __attribute__((target("avx2"), always_inline)) inline

// Whether none of the four windows starting at x can exceed the level.
QELMAR_AVX2 bool UnderAvx2(const double* taps, const double* x, const SkipBounds& bounds)
{
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    __m256d peak = _mm256_and_pd(_mm256_loadu_pd(x), absMask);
    for (int j = 4; j < 27; j += 4)
        peak = _mm256_max_pd(peak, _mm256_and_pd(_mm256_loadu_pd(x + (j > 23 ? 23 : j)), absMask));
    __m128d p2 = _mm_max_pd(_mm256_castpd256_pd128(peak), _mm256_extractf128_pd(peak, 1));
    p2 = _mm_max_sd(p2, _mm_unpackhi_pd(p2, p2));
    const double top = _mm_cvtsd_f64(p2);
    if (top <= bounds.quickLevel)
        return true;
    // Summed as a tree: the order only matters to the rounding margin.
    __m256d xc[8];
    for (int j = 0; j < 8; ++j)
        xc[j] = _mm256_loadu_pd(x + kCentralFirst + j);
    __m256d bound = _mm256_setzero_pd();
    for (int k = 0; k < 7; ++k) {
        const double* t = taps + 24 * k + kCentralFirst;
        const __m256d s01 =
            _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(t[0]), xc[0]), _mm256_mul_pd(_mm256_set1_pd(t[1]), xc[1]));
        const __m256d s23 =
            _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(t[2]), xc[2]), _mm256_mul_pd(_mm256_set1_pd(t[3]), xc[3]));
        const __m256d s45 =
            _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(t[4]), xc[4]), _mm256_mul_pd(_mm256_set1_pd(t[5]), xc[5]));
        const __m256d s67 =
            _mm256_add_pd(_mm256_mul_pd(_mm256_set1_pd(t[6]), xc[6]), _mm256_mul_pd(_mm256_set1_pd(t[7]), xc[7]));
        const __m256d sum = _mm256_add_pd(_mm256_add_pd(s01, s23), _mm256_add_pd(s45, s67));
        bound = _mm256_max_pd(bound, _mm256_and_pd(sum, absMask));
    }
    bound = _mm256_add_pd(bound, _mm256_set1_pd(top * bounds.outerSum));
    bound = _mm256_max_pd(bound, _mm256_and_pd(_mm256_loadu_pd(x + 11), absMask));
    return _mm256_movemask_pd(_mm256_cmp_pd(bound, _mm256_set1_pd(bounds.centralLevel), _CMP_LE_OQ)) == 0xF;
}

// The estimate from the phase magnitudes e[0] .. e[7] of four windows.
QELMAR_AVX2 void RefineAvx2(const __m256d* e, double* out)
{
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    // Largest phase (ties keep the lower one) and its neighbours.
    __m256d best = e[0], a = _mm256_setzero_pd(), c = _mm256_setzero_pd();
    __m256d interior = _mm256_setzero_pd();  // all ones where 1 <= m <= 6
    for (int k = 1; k < 8; ++k) {
        const __m256d larger = _mm256_cmp_pd(e[k], best, _CMP_GT_OQ);
        best = _mm256_blendv_pd(best, e[k], larger);
        a = _mm256_blendv_pd(a, e[k - 1], larger);
        c = _mm256_blendv_pd(c, k < 7 ? e[k + 1] : _mm256_setzero_pd(), larger);
        interior = _mm256_blendv_pd(interior, k < 7 ? _mm256_castsi256_pd(_mm256_set1_epi64x(-1)) : _mm256_setzero_pd(),
                                    larger);
    }
    const __m256d b = best;
    const __m256d o = _mm256_add_pd(_mm256_sub_pd(a, _mm256_add_pd(b, b)), c);
    const __m256d curved = _mm256_and_pd(interior, _mm256_cmp_pd(o, _mm256_setzero_pd(), _CMP_LT_OQ));
    const __m256d safeO = _mm256_blendv_pd(_mm256_set1_pd(-1.0), o, curved);
    const __m256d amc = _mm256_sub_pd(a, c);
    const __m256d p = _mm256_div_pd(_mm256_mul_pd(_mm256_set1_pd(0.5), amc), safeO);
    const __m256d refine =
        _mm256_and_pd(curved, _mm256_cmp_pd(_mm256_and_pd(p, absMask), _mm256_set1_pd(1.0), _CMP_LT_OQ));
    const __m256d r = _mm256_sub_pd(b, _mm256_mul_pd(_mm256_mul_pd(_mm256_set1_pd(0.25), amc), p));
    _mm256_storeu_pd(out, _mm256_blendv_pd(b, r, refine));
}

QELMAR_AVX2 void EstimateQuadAvx2(const double* taps, const double* x, const SkipBounds& bounds, double* out)
{
    const __m256d absMask = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    if (UnderAvx2(taps, x, bounds)) {
        _mm256_storeu_pd(out, _mm256_setzero_pd());
        return;
    }
    __m256d a0 = _mm256_setzero_pd(), a1 = a0, a2 = a0, a3 = a0, a4 = a0, a5 = a0, a6 = a0;
    for (int j = 0; j < 24; ++j) {
        const __m256d xj = _mm256_loadu_pd(x + j);
        a0 = _mm256_add_pd(a0, _mm256_mul_pd(_mm256_broadcast_sd(taps + 0 + j), xj));
        a1 = _mm256_add_pd(a1, _mm256_mul_pd(_mm256_broadcast_sd(taps + 24 + j), xj));
        a2 = _mm256_add_pd(a2, _mm256_mul_pd(_mm256_broadcast_sd(taps + 48 + j), xj));
        a3 = _mm256_add_pd(a3, _mm256_mul_pd(_mm256_broadcast_sd(taps + 72 + j), xj));
        a4 = _mm256_add_pd(a4, _mm256_mul_pd(_mm256_broadcast_sd(taps + 96 + j), xj));
        a5 = _mm256_add_pd(a5, _mm256_mul_pd(_mm256_broadcast_sd(taps + 120 + j), xj));
        a6 = _mm256_add_pd(a6, _mm256_mul_pd(_mm256_broadcast_sd(taps + 144 + j), xj));
    }
    __m256d e[8];
    e[0] = _mm256_and_pd(_mm256_loadu_pd(x + 11), absMask);
    e[1] = _mm256_and_pd(a0, absMask);
    e[2] = _mm256_and_pd(a1, absMask);
    e[3] = _mm256_and_pd(a2, absMask);
    e[4] = _mm256_and_pd(a3, absMask);
    e[5] = _mm256_and_pd(a4, absMask);
    e[6] = _mm256_and_pd(a5, absMask);
    e[7] = _mm256_and_pd(a6, absMask);
    RefineAvx2(e, out);
}

__attribute__((target("avx2"))) void EstimateAvx2(const TruePeakTaps& t, const double* x, int count, double level,
                                                  double* out)
{
    const SkipBounds bounds = MakeSkipBounds(t, level);
    for (int i = 0; i < count; i += 4)
        EstimateQuadAvx2(&t.taps[0][0], x + i, bounds, out + i);
}

// Eight windows with float sums, fused multiply-adds, each mirrored pair of phases from
// the sums and differences of mirrored samples; the parabola in float as well (the steps
// of the AVX-512 kernel on eight lanes). xf: the float copy of x, converted well before.
#define QELMAR_AVX2_FMA __attribute__((target("avx2,fma"), always_inline)) inline

// The estimate from the phase magnitudes e[0] .. e[7] of eight windows, in float.
QELMAR_AVX2_FMA void RefineFloatAvx2(const __m256* e, double* out)
{
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    const __m256 zero = _mm256_setzero_ps();
    // Largest phase (ties keep the lower one) and its neighbours.
    __m256 best = e[0], a = zero, c = zero;
    __m256 interior = zero;  // all ones where 1 <= m <= 6
    for (int k = 1; k < 8; ++k) {
        const __m256 larger = _mm256_cmp_ps(e[k], best, _CMP_GT_OQ);
        best = _mm256_blendv_ps(best, e[k], larger);
        a = _mm256_blendv_ps(a, e[k - 1], larger);
        c = _mm256_blendv_ps(c, k < 7 ? e[k + 1] : zero, larger);
        interior = _mm256_blendv_ps(interior, k < 7 ? _mm256_castsi256_ps(_mm256_set1_epi32(-1)) : zero, larger);
    }
    const __m256 b = best;
    const __m256 o = _mm256_add_ps(_mm256_sub_ps(a, _mm256_add_ps(b, b)), c);
    const __m256 curved = _mm256_and_ps(interior, _mm256_cmp_ps(o, zero, _CMP_LT_OQ));
    const __m256 safeO = _mm256_blendv_ps(_mm256_set1_ps(-1.0f), o, curved);
    const __m256 amc = _mm256_sub_ps(a, c);
    const __m256 p = _mm256_div_ps(_mm256_mul_ps(_mm256_set1_ps(0.5f), amc), safeO);
    const __m256 refine =
        _mm256_and_ps(curved, _mm256_cmp_ps(_mm256_and_ps(p, absMask), _mm256_set1_ps(1.0f), _CMP_LT_OQ));
    const __m256 r =
        _mm256_blendv_ps(b, _mm256_sub_ps(b, _mm256_mul_ps(_mm256_mul_ps(_mm256_set1_ps(0.25f), amc), p)), refine);
    _mm256_storeu_pd(out, _mm256_cvtps_pd(_mm256_castps256_ps128(r)));
    _mm256_storeu_pd(out + 4, _mm256_cvtps_pd(_mm256_extractf128_ps(r, 1)));
}

QELMAR_AVX2_FMA void EstimateFloatOctAvx2(const TruePeakTaps& t, const double* x, const float* xf,
                                          const SkipBounds& bounds, double* out)
{
    const __m256d absMaskD = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFLL));
    const __m256 absMask = _mm256_castsi256_ps(_mm256_set1_epi32(0x7FFFFFFF));
    // Samples x[0 .. 30] feed the eight windows.
    __m256d peak = _mm256_and_pd(_mm256_loadu_pd(x), absMaskD);
    for (int j = 4; j < 27; j += 4)
        peak = _mm256_max_pd(peak, _mm256_and_pd(_mm256_loadu_pd(x + (j > 23 ? 23 : j)), absMaskD));
    peak = _mm256_max_pd(peak, _mm256_and_pd(_mm256_loadu_pd(x + 27), absMaskD));
    __m128d p2 = _mm_max_pd(_mm256_castpd256_pd128(peak), _mm256_extractf128_pd(peak, 1));
    p2 = _mm_max_sd(p2, _mm_unpackhi_pd(p2, p2));
    const double top = _mm_cvtsd_f64(p2);
    if (top <= bounds.quickLevel) {
        _mm256_storeu_pd(out, _mm256_setzero_pd());
        _mm256_storeu_pd(out + 4, _mm256_setzero_pd());
        return;
    }
    __m256 sum1 = _mm256_setzero_ps(), sum2 = sum1, sum3 = sum1, sum4 = sum1;
    __m256 diff1 = sum1, diff2 = sum1, diff3 = sum1;
    for (int j = 0; j < 12; ++j) {
        const __m256 lo = _mm256_loadu_ps(xf + j), hi = _mm256_loadu_ps(xf + 23 - j);
        const __m256 s = _mm256_add_ps(lo, hi), d = _mm256_sub_ps(lo, hi);
        sum1 = _mm256_fmadd_ps(_mm256_broadcast_ss(&t.mirrorSum[0][j]), s, sum1);
        sum2 = _mm256_fmadd_ps(_mm256_broadcast_ss(&t.mirrorSum[1][j]), s, sum2);
        sum3 = _mm256_fmadd_ps(_mm256_broadcast_ss(&t.mirrorSum[2][j]), s, sum3);
        sum4 = _mm256_fmadd_ps(_mm256_broadcast_ss(&t.mirrorSum[3][j]), s, sum4);
        diff1 = _mm256_fmadd_ps(_mm256_broadcast_ss(&t.mirrorDiff[0][j]), d, diff1);
        diff2 = _mm256_fmadd_ps(_mm256_broadcast_ss(&t.mirrorDiff[1][j]), d, diff2);
        diff3 = _mm256_fmadd_ps(_mm256_broadcast_ss(&t.mirrorDiff[2][j]), d, diff3);
    }
    __m256 e[8];
    e[0] = _mm256_and_ps(_mm256_loadu_ps(xf + 11), absMask);
    e[1] = _mm256_and_ps(_mm256_add_ps(sum1, diff1), absMask);
    e[2] = _mm256_and_ps(_mm256_add_ps(sum2, diff2), absMask);
    e[3] = _mm256_and_ps(_mm256_add_ps(sum3, diff3), absMask);
    e[4] = _mm256_and_ps(sum4, absMask);
    e[5] = _mm256_and_ps(_mm256_sub_ps(sum3, diff3), absMask);
    e[6] = _mm256_and_ps(_mm256_sub_ps(sum2, diff2), absMask);
    e[7] = _mm256_and_ps(_mm256_sub_ps(sum1, diff1), absMask);
    // No estimate exceeds 1.125 times its largest phase (see the AVX-512 kernel).
    const double limit = bounds.centralLevel - kFloatSumError * top;
    if (limit > 0.0) {
        const __m256 largest = _mm256_max_ps(_mm256_max_ps(_mm256_max_ps(e[0], e[1]), _mm256_max_ps(e[2], e[3])),
                                             _mm256_max_ps(_mm256_max_ps(e[4], e[5]), _mm256_max_ps(e[6], e[7])));
        const __m256 limitF = _mm256_set1_ps(static_cast<float>(limit * (1.0 - 1e-6)));
        if (_mm256_movemask_ps(_mm256_cmp_ps(largest, limitF, _CMP_LE_OQ)) == 0xFF) {
            _mm256_storeu_pd(out, _mm256_setzero_pd());
            _mm256_storeu_pd(out + 4, _mm256_setzero_pd());
            return;
        }
    }
    RefineFloatAvx2(e, out);
}

__attribute__((target("avx2,fma"))) void EstimateFloatAvx2(const TruePeakTaps& t, const double* x, int count,
                                                           double level, double* out)
{
    constexpr int kBlock = 256;
    constexpr int kGroup = 8;
    const SkipBounds bounds = MakeSkipBounds(t, level, kFloatSumError);
    alignas(32) float xf[kBlock + 24];
    for (int base = 0; base < count; base += kBlock) {
        const int end = count - base < kBlock ? count - base : kBlock;
        const int groups = (end + kGroup - 1) / kGroup;
        // The float copy of the samples the block's windows read (x[base .. base + 8 groups + 23]).
        for (int j = 0; j < kGroup * groups + 24; j += 4)
            _mm_store_ps(xf + j, _mm256_cvtpd_ps(_mm256_loadu_pd(x + base + j)));
        for (int g = 0; g < groups; ++g)
            EstimateFloatOctAvx2(t, x + base + kGroup * g, xf + kGroup * g, bounds, out + base + kGroup * g);
    }
}

// GCC 12's AVX-512 headers trip its own uninitialized-value warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#define QELMAR_AVX512 __attribute__((target("avx512f"), always_inline)) inline

// Whether none of the eight windows starting at x can exceed the level.
QELMAR_AVX512 bool UnderAvx512(const double* taps, const double* x, const SkipBounds& bounds)
{
    __m512d peak = _mm512_abs_pd(_mm512_loadu_pd(x));
    peak = _mm512_max_pd(peak, _mm512_abs_pd(_mm512_loadu_pd(x + 8)));
    peak = _mm512_max_pd(peak, _mm512_abs_pd(_mm512_loadu_pd(x + 16)));
    peak = _mm512_max_pd(peak, _mm512_abs_pd(_mm512_loadu_pd(x + 23)));
    const double top = _mm512_reduce_max_pd(peak);
    if (top <= bounds.quickLevel)
        return true;
    // Summed as a tree: the order only matters to the rounding margin.
    __m512d xc[8];
    for (int j = 0; j < 8; ++j)
        xc[j] = _mm512_loadu_pd(x + kCentralFirst + j);
    __m512d bound = _mm512_setzero_pd();
    for (int k = 0; k < 7; ++k) {
        const double* t = taps + 24 * k + kCentralFirst;
        const __m512d s01 =
            _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(t[0]), xc[0]), _mm512_mul_pd(_mm512_set1_pd(t[1]), xc[1]));
        const __m512d s23 =
            _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(t[2]), xc[2]), _mm512_mul_pd(_mm512_set1_pd(t[3]), xc[3]));
        const __m512d s45 =
            _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(t[4]), xc[4]), _mm512_mul_pd(_mm512_set1_pd(t[5]), xc[5]));
        const __m512d s67 =
            _mm512_add_pd(_mm512_mul_pd(_mm512_set1_pd(t[6]), xc[6]), _mm512_mul_pd(_mm512_set1_pd(t[7]), xc[7]));
        const __m512d sum = _mm512_add_pd(_mm512_add_pd(s01, s23), _mm512_add_pd(s45, s67));
        bound = _mm512_max_pd(bound, _mm512_abs_pd(sum));
    }
    bound = _mm512_add_pd(bound, _mm512_set1_pd(top * bounds.outerSum));
    bound = _mm512_max_pd(bound, _mm512_abs_pd(_mm512_loadu_pd(x + 11)));
    return _mm512_cmp_pd_mask(bound, _mm512_set1_pd(bounds.centralLevel), _CMP_LE_OQ) == 0xFF;
}

// The estimate from the phase magnitudes e[0] .. e[7] of eight windows.
QELMAR_AVX512 void RefineAvx512(const __m512d* e, double* out)
{
    const __m512d zero = _mm512_setzero_pd();
    // Largest phase (ties keep the lower one) and its neighbours.
    __m512d best = e[0], a = zero, c = zero;
    __mmask8 interior = 0;  // lanes where 1 <= m <= 6
    for (int k = 1; k < 8; ++k) {
        const __mmask8 larger = _mm512_cmp_pd_mask(e[k], best, _CMP_GT_OQ);
        best = _mm512_mask_blend_pd(larger, best, e[k]);
        a = _mm512_mask_blend_pd(larger, a, e[k - 1]);
        c = _mm512_mask_blend_pd(larger, c, k < 7 ? e[k + 1] : zero);
        interior = k < 7 ? static_cast<__mmask8>(interior | larger) : static_cast<__mmask8>(interior & ~larger);
    }
    const __m512d b = best;
    const __m512d o = _mm512_add_pd(_mm512_sub_pd(a, _mm512_add_pd(b, b)), c);
    const __mmask8 curved = interior & _mm512_cmp_pd_mask(o, zero, _CMP_LT_OQ);
    const __m512d safeO = _mm512_mask_blend_pd(curved, _mm512_set1_pd(-1.0), o);
    const __m512d amc = _mm512_sub_pd(a, c);
    const __m512d p = _mm512_div_pd(_mm512_mul_pd(_mm512_set1_pd(0.5), amc), safeO);
    const __mmask8 refine = curved & _mm512_cmp_pd_mask(_mm512_abs_pd(p), _mm512_set1_pd(1.0), _CMP_LT_OQ);
    const __m512d r = _mm512_sub_pd(b, _mm512_mul_pd(_mm512_mul_pd(_mm512_set1_pd(0.25), amc), p));
    _mm512_storeu_pd(out, _mm512_mask_blend_pd(refine, b, r));
}

// Eight consecutive windows, one per lane, in the baseline's order of operations.
QELMAR_AVX512 void EstimateOctAvx512(const double* taps, const double* x, const SkipBounds& bounds, double* out)
{
    const __m512d zero = _mm512_setzero_pd();
    if (UnderAvx512(taps, x, bounds)) {
        _mm512_storeu_pd(out, zero);
        return;
    }
    __m512d acc[7] = {zero, zero, zero, zero, zero, zero, zero};
    for (int j = 0; j < 24; ++j) {
        const __m512d xj = _mm512_loadu_pd(x + j);
        for (int k = 0; k < 7; ++k)
            acc[k] = _mm512_add_pd(acc[k], _mm512_mul_pd(_mm512_set1_pd(taps[24 * k + j]), xj));
    }
    __m512d e[8];
    e[0] = _mm512_abs_pd(_mm512_loadu_pd(x + 11));
    for (int k = 1; k < 8; ++k)
        e[k] = _mm512_abs_pd(acc[k - 1]);
    RefineAvx512(e, out);
}

__attribute__((target("avx512f"))) void EstimateAvx512(const TruePeakTaps& t, const double* x, int count, double level,
                                                       double* out)
{
    const SkipBounds bounds = MakeSkipBounds(t, level);
    for (int i = 0; i < count; i += 8)
        EstimateOctAvx512(&t.taps[0][0], x + i, bounds, out + i);
}

// The estimate from the phase magnitudes e[0] .. e[7] of sixteen windows, in float.
QELMAR_AVX512 void RefineFloatAvx512(const __m512* e, double* out)
{
    const __m512 zero = _mm512_setzero_ps();
    // Largest phase (ties keep the lower one) and its neighbours.
    __m512 best = e[0], a = zero, c = zero;
    __mmask16 interior = 0;  // lanes where 1 <= m <= 6
    for (int k = 1; k < 8; ++k) {
        const __mmask16 larger = _mm512_cmp_ps_mask(e[k], best, _CMP_GT_OQ);
        best = _mm512_mask_blend_ps(larger, best, e[k]);
        a = _mm512_mask_blend_ps(larger, a, e[k - 1]);
        c = _mm512_mask_blend_ps(larger, c, k < 7 ? e[k + 1] : zero);
        interior = k < 7 ? static_cast<__mmask16>(interior | larger) : static_cast<__mmask16>(interior & ~larger);
    }
    const __m512 b = best;
    const __m512 o = _mm512_add_ps(_mm512_sub_ps(a, _mm512_add_ps(b, b)), c);
    const __mmask16 curved = interior & _mm512_cmp_ps_mask(o, zero, _CMP_LT_OQ);
    const __m512 safeO = _mm512_mask_blend_ps(curved, _mm512_set1_ps(-1.0f), o);
    const __m512 amc = _mm512_sub_ps(a, c);
    const __m512 p = _mm512_div_ps(_mm512_mul_ps(_mm512_set1_ps(0.5f), amc), safeO);
    const __mmask16 refine = curved & _mm512_cmp_ps_mask(_mm512_abs_ps(p), _mm512_set1_ps(1.0f), _CMP_LT_OQ);
    const __m512 r =
        _mm512_mask_blend_ps(refine, b, _mm512_sub_ps(b, _mm512_mul_ps(_mm512_mul_ps(_mm512_set1_ps(0.25f), amc), p)));
    const __m512d both = _mm512_castps_pd(r);
    _mm512_storeu_pd(out, _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_castpd512_pd256(both))));
    _mm512_storeu_pd(out + 8, _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(both, 1))));
}

// Sixteen windows with float sums, fused multiply-adds, each mirrored pair of phases
// from the sums and differences of mirrored samples; the parabola in float as well.
// xf: the float copy of x (converted well before, so its loads never wait on the stores).
QELMAR_AVX512 void EstimateFloatGroupAvx512(const TruePeakTaps& t, const double* x, const float* xf,
                                            const SkipBounds& bounds, double* out)
{
    const __m512d zeroD = _mm512_setzero_pd();
    // Samples x[0 .. 38] feed the sixteen windows.
    __m512d peak = _mm512_max_pd(_mm512_abs_pd(_mm512_loadu_pd(x)), _mm512_abs_pd(_mm512_loadu_pd(x + 8)));
    peak = _mm512_max_pd(peak,
                         _mm512_max_pd(_mm512_abs_pd(_mm512_loadu_pd(x + 16)), _mm512_abs_pd(_mm512_loadu_pd(x + 24))));
    peak = _mm512_max_pd(peak, _mm512_abs_pd(_mm512_loadu_pd(x + 31)));
    if (_mm512_cmp_pd_mask(peak, _mm512_set1_pd(bounds.quickLevel), _CMP_LE_OQ) == 0xFF) {
        _mm512_storeu_pd(out, zeroD);
        _mm512_storeu_pd(out + 8, zeroD);
        return;
    }
    __m512 sum1 = _mm512_setzero_ps(), sum2 = sum1, sum3 = sum1, sum4 = sum1;
    __m512 diff1 = sum1, diff2 = sum1, diff3 = sum1;
    for (int j = 0; j < 12; ++j) {
        const __m512 lo = _mm512_loadu_ps(xf + j), hi = _mm512_loadu_ps(xf + 23 - j);
        const __m512 s = _mm512_add_ps(lo, hi), d = _mm512_sub_ps(lo, hi);
        sum1 = _mm512_fmadd_ps(_mm512_set1_ps(t.mirrorSum[0][j]), s, sum1);
        sum2 = _mm512_fmadd_ps(_mm512_set1_ps(t.mirrorSum[1][j]), s, sum2);
        sum3 = _mm512_fmadd_ps(_mm512_set1_ps(t.mirrorSum[2][j]), s, sum3);
        sum4 = _mm512_fmadd_ps(_mm512_set1_ps(t.mirrorSum[3][j]), s, sum4);
        diff1 = _mm512_fmadd_ps(_mm512_set1_ps(t.mirrorDiff[0][j]), d, diff1);
        diff2 = _mm512_fmadd_ps(_mm512_set1_ps(t.mirrorDiff[1][j]), d, diff2);
        diff3 = _mm512_fmadd_ps(_mm512_set1_ps(t.mirrorDiff[2][j]), d, diff3);
    }
    __m512 e[8];
    e[0] = _mm512_abs_ps(_mm512_loadu_ps(xf + 11));
    e[1] = _mm512_abs_ps(_mm512_add_ps(sum1, diff1));
    e[2] = _mm512_abs_ps(_mm512_add_ps(sum2, diff2));
    e[3] = _mm512_abs_ps(_mm512_add_ps(sum3, diff3));
    e[4] = _mm512_abs_ps(sum4);
    e[5] = _mm512_abs_ps(_mm512_sub_ps(sum3, diff3));
    e[6] = _mm512_abs_ps(_mm512_sub_ps(sum2, diff2));
    e[7] = _mm512_abs_ps(_mm512_sub_ps(sum1, diff1));
    // No estimate exceeds 1.125 times its largest phase: a group whose phases all stay
    // under the level (with the float error as margin) needs no parabola. The limit is
    // rounded down into float.
    const double limit = bounds.centralLevel - kFloatSumError * _mm512_reduce_max_pd(peak);
    if (limit > 0.0) {
        const __m512 largest = _mm512_max_ps(_mm512_max_ps(_mm512_max_ps(e[0], e[1]), _mm512_max_ps(e[2], e[3])),
                                             _mm512_max_ps(_mm512_max_ps(e[4], e[5]), _mm512_max_ps(e[6], e[7])));
        const __m512 limitF = _mm512_set1_ps(static_cast<float>(limit * (1.0 - 1e-6)));
        if (_mm512_cmp_ps_mask(largest, limitF, _CMP_LE_OQ) == 0xFFFF) {
            _mm512_storeu_pd(out, zeroD);
            _mm512_storeu_pd(out + 8, zeroD);
            return;
        }
    }
    RefineFloatAvx512(e, out);
}

__attribute__((target("avx512f"))) void EstimateFloatAvx512(const TruePeakTaps& t, const double* x, int count,
                                                            double level, double* out)
{
    constexpr int kBlock = 256;
    const SkipBounds bounds = MakeSkipBounds(t, level, kFloatSumError);
    alignas(64) float xf[kBlock + 24];
    for (int base = 0; base < count; base += kBlock) {
        const int end = count - base < kBlock ? count - base : kBlock;
        const int groups = (end + kFloatGroup - 1) / kFloatGroup;
        // The float copy of the samples the block's windows read (x[base .. base + 16 groups + 23]).
        for (int j = 0; j < kFloatGroup * groups + 24; j += 8)
            _mm256_store_ps(xf + j, _mm512_cvtpd_ps(_mm512_loadu_pd(x + base + j)));
        for (int g = 0; g < groups; ++g)
            EstimateFloatGroupAvx512(t, x + base + kFloatGroup * g, xf + kFloatGroup * g, bounds,
                                     out + base + kFloatGroup * g);
    }
}
#pragma GCC diagnostic pop
#undef QELMAR_AVX2
#undef QELMAR_AVX2_FMA
#undef QELMAR_AVX512
#endif

const TruePeakKernels kExactBaseline{EstimateBaseline, "exact baseline", true};
const TruePeakKernels kFloatBaseline{EstimateFloatBaseline, "float baseline", false};
#if QELMAR_X86_KERNELS
const TruePeakKernels kExactAvx2{EstimateAvx2, "exact avx2", true};
const TruePeakKernels kExactAvx512{EstimateAvx512, "exact avx512", true};
const TruePeakKernels kFloatAvx2{EstimateFloatAvx2, "float avx2", false};
const TruePeakKernels kFloatAvx512{EstimateFloatAvx512, "float avx512", false};
#endif

const TruePeakKernels& Fastest(bool exact)
{
#if QELMAR_X86_KERNELS
    if (CpuHas(CpuLevel::kAvx512))
        return exact ? kExactAvx512 : kFloatAvx512;
    if (CpuHas(CpuLevel::kAvx2))
        return exact ? kExactAvx2 : kFloatAvx2;
#endif
    return exact ? kExactBaseline : kFloatBaseline;
}

}  // namespace

void PrepareTruePeakTaps(const double* taps, TruePeakTaps& out)
{
    double bound = 1.0;
    double outer = 0.0;
    for (int k = 0; k < 7; ++k) {
        double sum = 0.0;
        double rest = 0.0;
        for (int j = 0; j < 24; ++j) {
            const double v = taps[24 * k + j];
            out.taps[k][j] = v;
            out.floatTaps[k][j] = static_cast<float>(v);
            const double a = v < 0.0 ? -v : v;
            sum += a;
            if (j < kCentralFirst || j >= kCentralEnd)
                rest += a;
        }
        bound = bound > sum ? bound : sum;
        outer = outer > rest ? outer : rest;
    }
    out.absSum = bound;
    out.outerSum = outer;
    for (int k = 0; k < 4; ++k) {
        for (int j = 0; j < 12; ++j) {
            out.mirrorSum[k][j] = static_cast<float>(0.5 * (taps[24 * k + j] + taps[24 * k + 23 - j]));
            if (k < 3)
                out.mirrorDiff[k][j] = static_cast<float>(0.5 * (taps[24 * k + j] - taps[24 * k + 23 - j]));
        }
    }
}

const TruePeakKernels& SelectedTruePeakKernels()
{
    return Fastest(false);
}

const TruePeakKernels& BaselineTruePeakKernels()
{
    return kFloatBaseline;
}

const TruePeakKernels& ExactTruePeakKernels()
{
    return Fastest(true);
}

const TruePeakKernels& ExactBaselineTruePeakKernels()
{
    return kExactBaseline;
}

int SupportedTruePeakKernels(const TruePeakKernels** out, int capacity)
{
    int n = 0;
    const auto add = [&](const TruePeakKernels& k) {
        if (n < capacity)
            out[n++] = &k;
    };
#if QELMAR_X86_KERNELS
    if (CpuHas(CpuLevel::kAvx512)) {
        add(kFloatAvx512);
        add(kExactAvx512);
    }
    if (CpuHas(CpuLevel::kAvx2)) {
        add(kFloatAvx2);
        add(kExactAvx2);
    }
#endif
    add(kFloatBaseline);
    add(kExactBaseline);
    return n;
}

}  // namespace qelmar::maximizer
