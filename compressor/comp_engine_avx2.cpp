// The render kernel built for AVX2 (selected at run time; no FMA contraction, so
// it computes the same values as the portable build).
#define QELMAR_COMP_KERNEL_NS avx2
#include "compressor/comp_engine_kernel.h"
