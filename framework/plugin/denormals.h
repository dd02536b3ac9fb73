// Flush-to-zero and denormals-are-zero for the length of one process call: long silences
// and decaying filter states must not fall into the slow denormal range.
#pragma once

#if defined(__SSE2__) || defined(_M_X64) || defined(__x86_64__)
#include <xmmintrin.h>
#define QELMAR_HAVE_MXCSR 1
#endif

namespace qelmar {

class ScopedNoDenormals {
public:
    ScopedNoDenormals()
    {
#if QELMAR_HAVE_MXCSR
        saved = _mm_getcsr();
        _mm_setcsr(saved | 0x8040u);  // FTZ | DAZ
#endif
    }
    ~ScopedNoDenormals()
    {
#if QELMAR_HAVE_MXCSR
        _mm_setcsr(saved);
#endif
    }
    ScopedNoDenormals(const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator=(const ScopedNoDenormals&) = delete;

private:
    unsigned int saved = 0;
};

}  // namespace qelmar
