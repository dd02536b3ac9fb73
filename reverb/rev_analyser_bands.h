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

// Both parts at once, every band in registers for the whole run: the low bands' longer chain
// overlaps with the high bands' work (for vectors wide enough that all of them fit).
template <typename V, typename Vi, int L>
__attribute__((always_inline)) inline void RunBothParts(RevAnalyser::LowBands& lo, RevAnalyser::HighBands& hi,
                                                        const double* in, int n)
{
    constexpr int GL = RevAnalyser::kLowBands / L, GH = (RevAnalyser::kBands - RevAnalyser::kLowBands) / L;
    static_assert(GL * L == RevAnalyser::kLowBands && GH * L == RevAnalyser::kBands - RevAnalyser::kLowBands,
                  "whole vectors of bands");
    const Vi absMask = (Vi){} + INT32_MAX;
    V la1[GL], la2[GL], lu[GL], lw[GL], le[GL], ha1[GH], ha2[GH], hu[GH], hw[GH], he[GH];
    for (int v = 0; v < GL; ++v) {
        std::memcpy(&la1[v], lo.a1 + L * v, sizeof(V));
        std::memcpy(&la2[v], lo.a2 + L * v, sizeof(V));
        std::memcpy(&lu[v], lo.u + L * v, sizeof(V));
        std::memcpy(&lw[v], lo.w + L * v, sizeof(V));
        std::memcpy(&le[v], lo.env + L * v, sizeof(V));
    }
    for (int v = 0; v < GH; ++v) {
        std::memcpy(&ha1[v], hi.a1 + L * v, sizeof(V));
        std::memcpy(&ha2[v], hi.a2 + L * v, sizeof(V));
        std::memcpy(&hu[v], hi.u + L * v, sizeof(V));
        std::memcpy(&hw[v], hi.w + L * v, sizeof(V));
        std::memcpy(&he[v], hi.env + L * v, sizeof(V));
    }
    const V vrel = (V){} + lo.rel, vatt = (V){} + lo.att;
    for (int i = 0; i < n; ++i) {
        const V x = (V){} + static_cast<float>(in[i]);
        for (int v = 0; v < GL; ++v) {
            const V y = x - lu[v];
            lu[v] = (lw[v] - (y + y)) + la1[v] * y;
            lw[v] = (x + y) - la2[v] * y;
            const V a = (V)((Vi)y & absMask);
            const V r = vrel * le[v] + vatt * a;
            le[v] = a > r ? a : r;
        }
        for (int v = 0; v < GH; ++v) {
            const V y = x - hu[v];
            hu[v] = hw[v] + ha1[v] * y;
            hw[v] = x + ha2[v] * y;
            const V a = (V)((Vi)y & absMask);
            const V r = vrel * he[v] + vatt * a;
            he[v] = a > r ? a : r;
        }
    }
    for (int v = 0; v < GL; ++v) {
        std::memcpy(lo.u + L * v, &lu[v], sizeof(V));
        std::memcpy(lo.w + L * v, &lw[v], sizeof(V));
        std::memcpy(lo.env + L * v, &le[v], sizeof(V));
    }
    for (int v = 0; v < GH; ++v) {
        std::memcpy(hi.u + L * v, &hu[v], sizeof(V));
        std::memcpy(hi.w + L * v, &hw[v], sizeof(V));
        std::memcpy(hi.env + L * v, &he[v], sizeof(V));
    }
}

}  // namespace

// The variants with fused multiply-adds (rev_analyser_fused.cpp).
void RunRevAnalyserBandsAvx2(RevAnalyser::LowBands& low, RevAnalyser::HighBands& high, const double* in, int n);
void RunRevAnalyserBandsAvx512(RevAnalyser::LowBands& low, RevAnalyser::HighBands& high, const double* in, int n);

}  // namespace qelmar::reverb
