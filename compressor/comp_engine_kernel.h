// Block render of CompEngine, compiled once per instruction set (see comp_engine.cpp,
// comp_engine_avx2.cpp and comp_engine_avx512.cpp). Each chunk runs in passes: the
// levels and static curve (vectorizable), the serial gain smoothing together with the
// next chunk's serial detector filters, the gain write (vectorizable). The arithmetic
// per sample is the same in every build.
#pragma once

#include "compressor/comp_engine.h"
#include "compressor/comp_fastmath.h"

#include <cstdint>
#include <initializer_list>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qelmar::compressor {

struct CompKernelArgs {
    double t, w, r, lk, ac, rc, dry, wet;
    bool write;
    SidechainHpf* f0;
    SidechainHpf* f1;
    double* g;         // two smoothed gains, updated
    double reduction;  // out: largest reduction, >= 0
    int channels;      // 1 or 2
    int32_t count;
    double* out0;
    double* out1;
    const double* d0;
    const double* d1;
};

using CompKernel = void (*)(CompKernelArgs&);

#ifdef QELMAR_COMP_KERNEL_NS
namespace QELMAR_COMP_KERNEL_NS {
namespace {

constexpr int kChunk = 64;
constexpr double kDbPerLn = 8.685889638065035;    // 20 / ln 10
constexpr double kLnPerDb = 0.11512925464970229;  // ln 10 / 20

inline double Filter(SidechainHpf& f, double x)
{
    const double e = f.b0 * x + f.z1;
    f.z1 = f.b1 * x - f.a1 * e + f.z2;
    f.z2 = f.b2 * x - f.a2 * e;
    return e;
}

inline double Abs(double x)
{
    return x < 0.0 ? -x : x;
}

// 20 log10(max(1e-9, a)); NaN takes the floor as well.
inline double LevelDb(double a)
{
    return kDbPerLn * fastmath::Log(a > 1e-9 ? a : 1e-9);
}

// Values far below any audible effect become 0, so that long silences never run on
// subnormal numbers.
inline double Flush(double x)
{
    return Abs(x) < 1e-30 ? 0.0 : x;
}

inline double Target(double x, double t, double w, double slope)
{
    const double d = x - t;
    const double k = d + 0.5 * w;
    const double knee = slope * k * k / (2.0 * w);
    const double above = slope * d;
    const bool inKnee = w > 0.0 && 2.0 * Abs(d) <= w;
    const double y = inKnee ? knee : above;
    return 2.0 * d < -w ? 0.0 : y;
}

// Gain smoothing: attack while the gain falls, release otherwise. The choice follows
// the signal and would mispredict as a branch, so both candidates are computed and
// one is picked by a mask; the serial chain is then a multiply, an add and a select.
// Up to two chains (lanes 0 and 1) advance together; target t0 (t1) feeds lane 0 (1).
// The largest reduction (-gain) seen is folded into reduction by finish().
template <bool kTwo>
struct Smoother {
#if defined(__SSE2__)
    __m128d vac, vac1, vrc, vrc1, sign, gv, red;

    Smoother(const double* g, double ac, double ac1, double rc, double rc1, double reduction)
        : vac(_mm_set1_pd(ac)), vac1(_mm_set1_pd(ac1)), vrc(_mm_set1_pd(rc)), vrc1(_mm_set1_pd(rc1)),
          sign(_mm_set1_pd(-0.0)), gv(_mm_set_pd(kTwo ? g[1] : 0.0, g[0])), red(_mm_set1_pd(reduction))
    {}

    void step(const double* t0, const double* t1, double* o0, double* o1, int i)
    {
        const __m128d tv = kTwo ? _mm_loadh_pd(_mm_load_sd(t0 + i), t1 + i) : _mm_load_sd(t0 + i);
        const __m128d down = _mm_add_pd(_mm_mul_pd(vac, gv), _mm_mul_pd(vac1, tv));
        const __m128d up = _mm_add_pd(_mm_mul_pd(vrc, gv), _mm_mul_pd(vrc1, tv));
        const __m128d mask = _mm_cmpgt_pd(gv, tv);
#if defined(__SSE4_1__)
        gv = _mm_blendv_pd(up, down, mask);
#else
        gv = _mm_or_pd(_mm_and_pd(mask, down), _mm_andnot_pd(mask, up));
#endif
        red = _mm_max_pd(_mm_xor_pd(gv, sign), red);
        _mm_store_sd(o0 + i, gv);
        if (kTwo)
            _mm_storeh_pd(o1 + i, gv);
    }

    void finish(double* g, double& reduction) const
    {
        const double r0 = _mm_cvtsd_f64(red);
        const double r1 = _mm_cvtsd_f64(_mm_unpackhi_pd(red, red));
        reduction = kTwo && r1 > r0 ? r1 : r0;
        g[0] = _mm_cvtsd_f64(gv);
        if (kTwo)
            g[1] = _mm_cvtsd_f64(_mm_unpackhi_pd(gv, gv));
    }
#else
    double ac, ac1, rc, rc1, g0, g1, red;

    Smoother(const double* g, double ac_, double ac1_, double rc_, double rc1_, double reduction)
        : ac(ac_), ac1(ac1_), rc(rc_), rc1(rc1_), g0(g[0]), g1(g[1]), red(reduction)
    {}

    void step(const double* t0, const double* t1, double* o0, double* o1, int i)
    {
        const bool down0 = g0 > t0[i];
        g0 = (down0 ? ac : rc) * g0 + (down0 ? ac1 : rc1) * t0[i];
        red = -g0 > red ? -g0 : red;
        o0[i] = g0;
        if (kTwo) {
            const bool down1 = g1 > t1[i];
            g1 = (down1 ? ac : rc) * g1 + (down1 ? ac1 : rc1) * t1[i];
            red = -g1 > red ? -g1 : red;
            o1[i] = g1;
        }
    }

    void finish(double* g, double& reduction) const
    {
        reduction = red;
        g[0] = g0;
        if (kTwo)
            g[1] = g1;
    }
#endif
};

// One detector step: the magnitudes of the filtered sidechain sample(s) at i.
template <bool kStereo>
inline void FilterStep(SidechainHpf& f0, SidechainHpf& f1, const double* d0, const double* d1, double* m0, double* m1,
                       int i)
{
    m0[i] = Abs(Filter(f0, d0[i]));
    if (kStereo)
        m1[i] = Abs(Filter(f1, d1[i]));
}

// Values far below any audible effect become 0 at the end of each filter pass.
inline void FlushFilter(SidechainHpf& f)
{
    f.z1 = Flush(f.z1);
    f.z2 = Flush(f.z2);
}

// The gain smoothing of one chunk (ns samples) and the detector filters of the next
// (nf samples) in one loop: two independent serial chains whose latencies overlap.
template <bool kStereo, bool kTwo>
inline void SmoothAndFilter(Smoother<kTwo>& sm, const double* t0, const double* t1, double* o0, double* o1, int ns,
                            SidechainHpf& f0, SidechainHpf& f1, const double* d0, const double* d1, double* m0,
                            double* m1, int nf)
{
    const int both = ns < nf ? ns : nf;
    int i = 0;
    for (; i < both; ++i) {
        FilterStep<kStereo>(f0, f1, d0, d1, m0, m1, i);
        sm.step(t0, t1, o0, o1, i);
    }
    for (int j = i; j < nf; ++j)
        FilterStep<kStereo>(f0, f1, d0, d1, m0, m1, j);
    for (int j = i; j < ns; ++j)
        sm.step(t0, t1, o0, o1, j);
}

template <bool kTwo>
inline void SmoothChunk(double* g, const double* t0, const double* t1, double* o0, double* o1, int ns, bool stereo,
                        SidechainHpf& f0, SidechainHpf& f1, const double* d0, const double* d1, double* m0, double* m1,
                        int nf, double ac, double ac1, double rc, double rc1, double& reduction)
{
    Smoother<kTwo> sm(g, ac, ac1, rc, rc1, reduction);
    if (stereo)
        SmoothAndFilter<true>(sm, t0, t1, o0, o1, ns, f0, f1, d0, d1, m0, m1, nf);
    else
        SmoothAndFilter<false>(sm, t0, t1, o0, o1, ns, f0, f1, d0, d1, m0, m1, nf);
    sm.finish(g, reduction);
}

}  // namespace

void RenderKernel(CompKernelArgs& a)
{
    const bool stereo = a.channels >= 2;
    const bool linked = stereo && a.lk == 1.0;
    const double slope = 1.0 / a.r - 1.0;
    const double t = a.t, w = a.w, lk = a.lk;
    const double ac = a.ac, rc = a.rc, ac1 = 1.0 - a.ac, rc1 = 1.0 - a.rc;
    const double dry = a.dry, wet = a.wet;
    SidechainHpf f0 = *a.f0, f1 = *a.f1;
    double g0 = a.g[0], g1 = a.g[1];
    double reduction = 0.0;

    // The detector magnitudes of a chunk are filtered during the smoothing of the one
    // before (mag[k & 1] holds chunk k's); the gains of a chunk go to k0 / k1.
    double mag[2][2][kChunk], t0[kChunk], t1[kChunk], k0[kChunk], k1[kChunk];
    auto chunkLength = [&a](int32_t at) { return a.count - at < kChunk ? static_cast<int>(a.count - at) : kChunk; };
    {
        const int n = a.count > 0 ? chunkLength(0) : 0;
        for (int i = 0; i < n; ++i) {
            if (stereo)
                FilterStep<true>(f0, f1, a.d0, a.d1, mag[0][0], mag[0][1], i);
            else
                FilterStep<false>(f0, f1, a.d0, a.d1, mag[0][0], mag[0][1], i);
        }
        FlushFilter(f0);
        FlushFilter(f1);
    }
    int cur = 0;
    for (int32_t at = 0; at < a.count; at += kChunk, cur ^= 1) {
        const int n = chunkLength(at);
        double* m0 = mag[cur][0];
        double* m1 = mag[cur][1];
        // The next chunk's detector input, if there is one.
        const int32_t nextAt = at + kChunk;
        const int nn = nextAt < a.count ? chunkLength(nextAt) : 0;
        const double* d0 = nn ? a.d0 + nextAt : a.d0;
        const double* d1 = nn && stereo ? a.d1 + nextAt : a.d1;

        // Levels and target gains. Linked: one level of the larger magnitude.
        if (linked) {
            for (int i = 0; i < n; ++i) {
                const double m = m0[i] > m1[i] ? m0[i] : m1[i];
                t0[i] = Target(LevelDb(m), t, w, slope);
            }
        } else if (stereo) {
            for (int i = 0; i < n; ++i)
                m0[i] = LevelDb(m0[i]);
            for (int i = 0; i < n; ++i)
                m1[i] = LevelDb(m1[i]);
            for (int i = 0; i < n; ++i) {
                const double peak = m1[i] > m0[i] ? m1[i] : m0[i];
                t0[i] = Target(lk * peak + (1.0 - lk) * m0[i], t, w, slope);
            }
            for (int i = 0; i < n; ++i) {
                const double peak = m1[i] > m0[i] ? m1[i] : m0[i];
                t1[i] = Target(lk * peak + (1.0 - lk) * m1[i], t, w, slope);
            }
        } else {
            for (int i = 0; i < n; ++i)
                t0[i] = Target(LevelDb(m0[i]), t, w, slope);
        }

        // Gain smoothing (serial) with the next chunk's detector filters. Linked
        // channels that start equal stay equal, so their chain runs once.
        const bool shared = linked && g0 == g1;
        double gains[2] = {g0, g1};
        double* n0 = mag[cur ^ 1][0];
        double* n1 = mag[cur ^ 1][1];
        if (!stereo || shared) {
            SmoothChunk<false>(gains, t0, nullptr, k0, nullptr, n, stereo, f0, f1, d0, d1, n0, n1, nn, ac, ac1, rc, rc1,
                               reduction);
            g0 = gains[0];
            g1 = stereo ? g0 : g1;
        } else {
            SmoothChunk<true>(gains, t0, linked ? t0 : t1, k0, k1, n, stereo, f0, f1, d0, d1, n0, n1, nn, ac, ac1, rc,
                              rc1, reduction);
            g0 = gains[0];
            g1 = gains[1];
        }
        g0 = Flush(g0);
        g1 = Flush(g1);
        if (nn) {
            FlushFilter(f0);
            FlushFilter(f1);
        }

        // Gain write.
        if (a.write) {
            for (int i = 0; i < n; ++i)
                k0[i] = fastmath::Exp(k0[i] * kLnPerDb);
            if (stereo && !shared) {
                for (int i = 0; i < n; ++i)
                    k1[i] = fastmath::Exp(k1[i] * kLnPerDb);
            }
            const double* c1 = shared ? k0 : k1;
            double* o0 = a.out0 + at;
            for (int i = 0; i < n; ++i) {
                const double s = o0[i];
                o0[i] = dry * s + s * k0[i] * wet;
            }
            if (stereo) {
                double* o1 = a.out1 + at;
                for (int i = 0; i < n; ++i) {
                    const double s = o1[i];
                    o1[i] = dry * s + s * c1[i] * wet;
                }
            }
        }
    }
    *a.f0 = f0;
    *a.f1 = f1;
    a.g[0] = g0;
    a.g[1] = g1;
    a.reduction = reduction;
}

}  // namespace QELMAR_COMP_KERNEL_NS
#endif

}  // namespace qelmar::compressor
