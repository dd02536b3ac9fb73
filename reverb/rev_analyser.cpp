#include "reverb/rev_analyser.h"
#include "framework/cpu_features.h"
#include "framework/dsp_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qelmar::reverb {

namespace {

typedef float F8 __attribute__((vector_size(32)));
typedef int32_t F8i __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t F16i __attribute__((vector_size(64)));

// The bands of one part run L * G at a time over the samples, kept in registers, as G vectors
// of L float lanes; Delta: a1 and a2 hold a1 + 2 and 1 - a2. The same arithmetic for every
// instruction set (no contraction, one rounding per operation).
template <bool Delta, typename V, typename Vi, int L, int G, int N>
__attribute__((always_inline)) inline void RunPart(RevAnalyser::Bands<N>& k, const double* in, int n)
{
    static_assert(N % (L * G) == 0, "whole groups of bands");
    const Vi absMask = (Vi){} + INT32_MAX;
    for (int b = 0; b < N; b += L * G) {
        V cb0[G], ca1[G], ca2[G], cu[G], cw[G], ce[G];
        for (int v = 0; v < G; ++v) {
            std::memcpy(&cb0[v], k.b0 + b + L * v, sizeof(V));
            std::memcpy(&ca1[v], k.a1 + b + L * v, sizeof(V));
            std::memcpy(&ca2[v], k.a2 + b + L * v, sizeof(V));
            std::memcpy(&cu[v], k.u + b + L * v, sizeof(V));
            std::memcpy(&cw[v], k.w + b + L * v, sizeof(V));
            std::memcpy(&ce[v], k.env + b + L * v, sizeof(V));
        }
        const V vrel = (V){} + k.rel, vatt = (V){} + k.att;
        for (int i = 0; i < n; ++i) {
            const V x = (V){} + static_cast<float>(in[i]);
            for (int v = 0; v < G; ++v) {
                const V p = cb0[v] * x;
                const V y = p - cu[v];
                if (Delta) {
                    cu[v] = (cw[v] - (y + y)) + ca1[v] * y;
                    cw[v] = (p + y) - ca2[v] * y;
                } else {
                    cu[v] = cw[v] + ca1[v] * y;
                    cw[v] = p + ca2[v] * y;
                }
                const V a = (V)((Vi)y & absMask);
                const V r = vrel * ce[v] + vatt * a;
                ce[v] = a > ce[v] ? a : r;
            }
        }
        for (int v = 0; v < G; ++v) {
            std::memcpy(k.u + b + L * v, &cu[v], sizeof(V));
            std::memcpy(k.w + b + L * v, &cw[v], sizeof(V));
            std::memcpy(k.env + b + L * v, &ce[v], sizeof(V));
        }
    }
}

using Kernel = void (*)(RevAnalyser::LowBands&, RevAnalyser::HighBands&, const double*, int);

void RunBands(RevAnalyser::LowBands& low, RevAnalyser::HighBands& high, const double* in, int n)
{
    RunPart<true, F8, F8i, 8, 4>(low, in, n);
    RunPart<false, F8, F8i, 8, 4>(high, in, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void RunBandsAvx(RevAnalyser::LowBands& low, RevAnalyser::HighBands& high,
                                                const double* in, int n)
{
    RunPart<true, F8, F8i, 8, 4>(low, in, n);
    RunPart<false, F8, F8i, 8, 4>(high, in, n);
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void RunBandsAvx512(RevAnalyser::LowBands& low,
                                                                                  RevAnalyser::HighBands& high,
                                                                                  const double* in, int n)
{
    RunPart<true, F16, F16i, 16, 2>(low, in, n);
    RunPart<false, F16, F16i, 16, 3>(high, in, n);
}

Kernel KernelFor(int variant)
{
    if (variant >= 3 && CpuHas(CpuLevel::kAvx512))
        return RunBandsAvx512;
    if (variant >= 1 && CpuHas(CpuLevel::kAvx))
        return RunBandsAvx;
    return RunBands;
}
#else
Kernel KernelFor(int)
{
    return RunBands;
}
#endif

const Kernel kKernel = KernelFor(3);

}  // namespace

void RevAnalyser::design(double sr)
{
    for (int i = 0; i < kBands; ++i) {
        const double f = std::fmin(30.0 * std::pow(600.0, i / 127.0), 0.45 * sr);
        const double w = kTwoPi * f / sr;
        const double alpha = std::sin(w) / 32.0;
        b0_[i] = alpha / (1.0 + alpha);
        a1_[i] = -2.0 * std::cos(w) / (1.0 + alpha);
        a2_[i] = (1.0 - alpha) / (1.0 + alpha);
        const double s = std::sin(0.5 * w);  // 1 - cos(w) = 2 s^2
        if (i < kLowBands) {
            low_.b0[i] = static_cast<float>(b0_[i]);
            low_.a1[i] = static_cast<float>(2.0 * (alpha + 2.0 * s * s) / (1.0 + alpha));
            low_.a2[i] = static_cast<float>(2.0 * alpha / (1.0 + alpha));
        } else {
            high_.b0[i - kLowBands] = static_cast<float>(b0_[i]);
            high_.a1[i - kLowBands] = static_cast<float>(a1_[i]);
            high_.a2[i - kLowBands] = static_cast<float>(a2_[i]);
        }
    }
    release_ = std::exp(-1.0 / (0.06 * sr));
    low_.rel = high_.rel = static_cast<float>(release_);
    low_.att = high_.att = static_cast<float>(1.0 - release_);
}

void RevAnalyser::reset()
{
    for (int i = 0; i < kLowBands; ++i)
        low_.u[i] = low_.w[i] = low_.env[i] = 0.0f;
    for (int i = 0; i < kBands - kLowBands; ++i)
        high_.u[i] = high_.w[i] = high_.env[i] = 0.0f;
}

void RevAnalyser::process(const double* in, int n)
{
    kKernel(low_, high_, in, n);
}

void RevAnalyser::processPortable(const double* in, int n)
{
    RunBands(low_, high_, in, n);
}

void RevAnalyser::processVariant(int variant, const double* in, int n)
{
    KernelFor(variant)(low_, high_, in, n);
}

void RevAnalyser::spectrum(float* out) const
{
    for (int b = 0; b < kBands; ++b) {
        const double v = (20.0 * std::log10(envelope(b) + 1e-12) + 60.0) / 66.0;
        out[b] = static_cast<float>(v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0);
    }
}

}  // namespace qelmar::reverb
