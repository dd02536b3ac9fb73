// The render kernel built for AVX-512 (selected at run time; no FMA contraction, so
// it computes the same values as the portable build).
#define QELMAR_COMP_KERNEL_NS avx512
#include "compressor/comp_engine_kernel.h"
