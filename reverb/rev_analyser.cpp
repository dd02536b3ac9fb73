#include "reverb/rev_analyser.h"
#include "framework/cpu_features.h"
#include "framework/dsp_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qelmar::reverb {

namespace {

typedef double D4 __attribute__((vector_size(32)));
typedef int64_t D4i __attribute__((vector_size(32)));
typedef double D8 __attribute__((vector_size(64)));
typedef int64_t D8i __attribute__((vector_size(64)));
typedef float F8 __attribute__((vector_size(32)));
typedef int32_t F8i __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t F16i __attribute__((vector_size(64)));

// Bands [0, COUNT) of one part run L * G at a time over the samples, kept in registers, as G
// vectors of L lanes of type T. The same arithmetic for every instruction set (no contraction,
// one rounding per operation).
#define QELMAR_ANALYSER_BODY(T, V, Vi, L, G, COUNT, MASK)                                      \
    const Vi absMask = (Vi){} + MASK;                                                          \
    for (int b = 0; b < COUNT; b += L * G) {                                                   \
        V cb0[G], ca1[G], ca2[G], cu[G], cw[G], ce[G];                                         \
        for (int v = 0; v < G; ++v) {                                                          \
            std::memcpy(&cb0[v], k.b0 + b + L * v, sizeof(V));                                 \
            std::memcpy(&ca1[v], k.a1 + b + L * v, sizeof(V));                                 \
            std::memcpy(&ca2[v], k.a2 + b + L * v, sizeof(V));                                 \
            std::memcpy(&cu[v], k.u + b + L * v, sizeof(V));                                   \
            std::memcpy(&cw[v], k.w + b + L * v, sizeof(V));                                   \
            std::memcpy(&ce[v], k.env + b + L * v, sizeof(V));                                 \
        }                                                                                      \
        const V vrel = (V){} + k.rel, vatt = (V){} + k.att;                                    \
        for (int i = 0; i < n; ++i) {                                                          \
            const V x = (V){} + static_cast<T>(in[i]);                                         \
            for (int v = 0; v < G; ++v) {                                                      \
                const V p = cb0[v] * x;                                                        \
                const V y = p - cu[v];                                                         \
                cu[v] = cw[v] + ca1[v] * y;                                                    \
                cw[v] = p + ca2[v] * y;                                                        \
                const V a = (V)((Vi)y & absMask);                                              \
                const V r = vrel * ce[v] + vatt * a;                                           \
                ce[v] = a > ce[v] ? a : r;                                                     \
            }                                                                                  \
        }                                                                                      \
        for (int v = 0; v < G; ++v) {                                                          \
            std::memcpy(k.u + b + L * v, &cu[v], sizeof(V));                                   \
            std::memcpy(k.w + b + L * v, &cw[v], sizeof(V));                                   \
            std::memcpy(k.env + b + L * v, &ce[v], sizeof(V));                                 \
        }                                                                                      \
    }

#define QELMAR_ANALYSER_LOW(V, Vi, L, G) \
    QELMAR_ANALYSER_BODY(double, V, Vi, L, G, RevAnalyser::kLowBands, INT64_MAX)
#define QELMAR_ANALYSER_HIGH(V, Vi, L, G) \
    QELMAR_ANALYSER_BODY(float, V, Vi, L, G, RevAnalyser::kBands - RevAnalyser::kLowBands, INT32_MAX)

using Kernel = void (*)(RevAnalyser::Part<double>&, RevAnalyser::Part<float>&, const double*, int);

void RunBands(RevAnalyser::Part<double>& low, RevAnalyser::Part<float>& high, const double* in, int n)
{
    {
        auto& k = low;
        QELMAR_ANALYSER_LOW(D4, D4i, 4, 4)
    }
    {
        auto& k = high;
        QELMAR_ANALYSER_HIGH(F8, F8i, 8, 4)
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void RunBandsAvx(RevAnalyser::Part<double>& low, RevAnalyser::Part<float>& high,
                                                 const double* in, int n)
{
    {
        auto& k = low;
        QELMAR_ANALYSER_LOW(D4, D4i, 4, 4)
    }
    {
        auto& k = high;
        QELMAR_ANALYSER_HIGH(F8, F8i, 8, 4)
    }
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void RunBandsAvx512(
    RevAnalyser::Part<double>& low, RevAnalyser::Part<float>& high, const double* in, int n)
{
    {
        auto& k = low;
        QELMAR_ANALYSER_LOW(D8, D8i, 8, 4)
    }
    {
        auto& k = high;
        QELMAR_ANALYSER_HIGH(F16, F16i, 16, 3)
    }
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

#undef QELMAR_ANALYSER_LOW
#undef QELMAR_ANALYSER_HIGH
#undef QELMAR_ANALYSER_BODY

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
        if (i < kLowBands) {
            low_.b0[i] = b0_[i];
            low_.a1[i] = a1_[i];
            low_.a2[i] = a2_[i];
        } else {
            high_.b0[i - kLowBands] = static_cast<float>(b0_[i]);
            high_.a1[i - kLowBands] = static_cast<float>(a1_[i]);
            high_.a2[i - kLowBands] = static_cast<float>(a2_[i]);
        }
    }
    release_ = std::exp(-1.0 / (0.06 * sr));
    low_.rel = release_;
    low_.att = 1.0 - release_;
    high_.rel = static_cast<float>(release_);
    high_.att = static_cast<float>(1.0 - release_);
}

void RevAnalyser::reset()
{
    for (int i = 0; i < kLowBands; ++i)
        low_.u[i] = low_.w[i] = low_.env[i] = 0.0;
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
