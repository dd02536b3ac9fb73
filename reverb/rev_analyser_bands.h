// The analyser's band kernel, shared by the translation units that build its instruction-set
// variants (the AVX2 and AVX-512 ones with fused multiply-adds).
#pragma once

#include "reverb/rev_analyser.h"

#include <cstdint>
#include <cstring>

namespace qelmar::reverb {

namespace {

typedef float F8 __attribute__((vector_size(32)));
typedef int32_t F8i __attribute__((vector_size(32)));
typedef float F16 __attribute__((vector_size(64)));
typedef int32_t F16i __attribute__((vector_size(64)));

// The bands of one part run L * G at a time over the samples, kept in registers, as G vectors
// of L float lanes; Delta: a1 and a2 hold a1 + 2 and 1 - a2. Every state is kept divided by its
// band's b0 (see RevAnalyser). The same arithmetic for every instruction set (one rounding per
// operation unless the unit fuses multiply-adds).
template <bool Delta, typename V, typename Vi, int L, int G, int N>
__attribute__((always_inline)) inline void RunPart(RevAnalyser::Bands<N>& k, const double* in, int n)
{
    static_assert(N % (L * G) == 0, "whole groups of bands");
    const Vi absMask = (Vi){} + INT32_MAX;
    for (int b = 0; b < N; b += L * G) {
        V ca1[G], ca2[G], cu[G], cw[G], ce[G];
        for (int v = 0; v < G; ++v) {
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
                const V y = x - cu[v];
                if (Delta) {
                    cu[v] = (cw[v] - (y + y)) + ca1[v] * y;
                    cw[v] = (x + y) - ca2[v] * y;
                } else {
                    cu[v] = cw[v] + ca1[v] * y;
                    cw[v] = x + ca2[v] * y;
                }
                // The peak, or the release towards it: whichever is larger.
                const V a = (V)((Vi)y & absMask);
                const V r = vrel * ce[v] + vatt * a;
                ce[v] = a > r ? a : r;
            }
        }
        for (int v = 0; v < G; ++v) {
            std::memcpy(k.u + b + L * v, &cu[v], sizeof(V));
            std::memcpy(k.w + b + L * v, &cw[v], sizeof(V));
            std::memcpy(k.env + b + L * v, &ce[v], sizeof(V));
        }
    }
}

}  // namespace

// The variants with fused multiply-adds (rev_analyser_fused.cpp).
void RunRevAnalyserBandsAvx2(RevAnalyser::LowBands& low, RevAnalyser::HighBands& high, const double* in, int n);
void RunRevAnalyserBandsAvx512(RevAnalyser::LowBands& low, RevAnalyser::HighBands& high, const double* in, int n);

}  // namespace qelmar::reverb
