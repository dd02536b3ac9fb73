#include "rev_analyser.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qelmar {

namespace {

typedef double V4 __attribute__((vector_size(32)));
typedef int64_t V4i __attribute__((vector_size(32)));
typedef double V8 __attribute__((vector_size(64)));
typedef int64_t V8i __attribute__((vector_size(64)));

// 16 bands run together over the samples, kept in registers, as G vectors of L lanes. The same
// arithmetic for every instruction set (no contraction, one rounding per operation).
#define QELMAR_ANALYSER_BODY(V, Vi, L, G)                                                      \
    const Vi absMask = (Vi){} + INT64_MAX;                                                     \
    for (int b = 0; b < RevAnalyser::kBands; b += L * G) {                                     \
        V cb0[G], ca1[G], ca2[G], cu[G], cw[G], ce[G];                                         \
        for (int v = 0; v < G; ++v) {                                                          \
            std::memcpy(&cb0[v], b0 + b + L * v, sizeof(V));                                   \
            std::memcpy(&ca1[v], a1 + b + L * v, sizeof(V));                                   \
            std::memcpy(&ca2[v], a2 + b + L * v, sizeof(V));                                   \
            std::memcpy(&cu[v], u + b + L * v, sizeof(V));                                     \
            std::memcpy(&cw[v], w + b + L * v, sizeof(V));                                     \
            std::memcpy(&ce[v], env + b + L * v, sizeof(V));                                   \
        }                                                                                      \
        const V vrel = (V){} + rel, vatt = (V){} + att;                                        \
        for (int i = 0; i < n; ++i) {                                                          \
            const V x = (V){} + in[i];                                                         \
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
            std::memcpy(u + b + L * v, &cu[v], sizeof(V));                                     \
            std::memcpy(w + b + L * v, &cw[v], sizeof(V));                                     \
            std::memcpy(env + b + L * v, &ce[v], sizeof(V));                                   \
        }                                                                                      \
    }

using Kernel = void (*)(const double*, const double*, const double*, double*, double*, double*, double, double,
                        const double*, int);

void RunBands(const double* b0, const double* a1, const double* a2, double* u, double* w, double* env, double rel,
              double att, const double* in, int n)
{
    QELMAR_ANALYSER_BODY(V4, V4i, 4, 4)
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void RunBandsAvx(const double* b0, const double* a1, const double* a2, double* u,
                                                 double* w, double* env, double rel, double att, const double* in,
                                                 int n)
{
    QELMAR_ANALYSER_BODY(V4, V4i, 4, 4)
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void RunBandsAvx512(
    const double* b0, const double* a1, const double* a2, double* u, double* w, double* env, double rel, double att,
    const double* in, int n)
{
    QELMAR_ANALYSER_BODY(V8, V8i, 8, 4)
}

Kernel KernelFor(int variant)
{
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
                        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw");
    if (variant >= 3 && avx512)
        return RunBandsAvx512;
    if (variant >= 1 && __builtin_cpu_supports("avx"))
        return RunBandsAvx;
    return RunBands;
}
#else
Kernel KernelFor(int)
{
    return RunBands;
}
#endif

#undef QELMAR_ANALYSER_BODY

const Kernel kKernel = KernelFor(3);

}  // namespace

void RevAnalyser::design(double sr)
{
    constexpr double kTwoPi = 2.0 * 3.14159265358979323846;
    for (int i = 0; i < kBands; ++i) {
        const double f = std::fmin(30.0 * std::pow(600.0, i / 127.0), 0.45 * sr);
        const double w = kTwoPi * f / sr;
        const double alpha = std::sin(w) / 32.0;
        b0_[i] = alpha / (1.0 + alpha);
        a1_[i] = -2.0 * std::cos(w) / (1.0 + alpha);
        a2_[i] = (1.0 - alpha) / (1.0 + alpha);
    }
    release_ = std::exp(-1.0 / (0.06 * sr));
}

void RevAnalyser::reset()
{
    for (int i = 0; i < kBands; ++i)
        u_[i] = w_[i] = env_[i] = 0.0;
}

void RevAnalyser::process(const double* in, int n)
{
    const double rel = release_, att = 1.0 - release_;
    kKernel(b0_, a1_, a2_, u_, w_, env_, rel, att, in, n);
}

void RevAnalyser::processPortable(const double* in, int n)
{
    RunBands(b0_, a1_, a2_, u_, w_, env_, release_, 1.0 - release_, in, n);
}

void RevAnalyser::processVariant(int variant, const double* in, int n)
{
    KernelFor(variant)(b0_, a1_, a2_, u_, w_, env_, release_, 1.0 - release_, in, n);
}

void RevAnalyser::spectrum(float* out) const
{
    for (int b = 0; b < kBands; ++b) {
        const double v = (20.0 * std::log10(env_[b] + 1e-12) + 60.0) / 66.0;
        out[b] = static_cast<float>(v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0);
    }
}

}  // namespace qelmar
