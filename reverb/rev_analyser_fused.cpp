// The analyser's AVX2 and AVX-512 variants, built with free contraction: each section's and
// envelope's multiply-adds run fused (within rounding of the portable variant).
#include "reverb/rev_analyser_bands.h"

namespace qelmar::reverb {

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2,fma"))) void RunRevAnalyserBandsAvx2(RevAnalyser::LowBands& low,
                                                                 RevAnalyser::HighBands& high, const double* in, int n)
{
    RunPart<true, F8, F8i, 8, 4>(low, in, n);
    RunPart<false, F8, F8i, 8, 4>(high, in, n);
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,fma"))) void RunRevAnalyserBandsAvx512(
    RevAnalyser::LowBands& low, RevAnalyser::HighBands& high, const double* in, int n)
{
    RunBothParts<F16, F16i, 16>(low, high, in, n);
}
#endif

}  // namespace qelmar::reverb
