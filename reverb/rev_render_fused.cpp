// The AVX2 and AVX-512 variants of the render, built with free contraction: every multiply-add
// the stages write may run as one fused operation (results within rounding of the portable
// variant, not the same bits).
#include "reverb/rev_render_stages.h"

namespace qelmar::reverb {

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2,fma"))) void ReverbEngine::renderAvx2(float* const* buffers, int channels, int n)
{
    renderBlock<2>(buffers, channels, n);
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,fma"))) void ReverbEngine::renderAvx512(float* const* buffers,
                                                                                                  int channels, int n)
{
    renderBlock<3>(buffers, channels, n);
}
#endif

}  // namespace qelmar::reverb
