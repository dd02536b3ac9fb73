// Invariant checks inside fuzz targets: a failed check aborts, which libFuzzer reports as a crash.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>

// The do/while wrapper makes the macro one statement, so it can stand in an unbraced if/else. The
// condition is evaluated once, so a call such as setState inside it runs once, and NDEBUG does not
// turn it off as it would assert.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                        \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace qelmar::fuzz {

// Both ends count as inside, so 0.0 and 1.0 pass; NaN and the infinities fail.
inline bool InUnitRange(double v)
{
    return std::isfinite(v) && v >= 0.0 && v <= 1.0;
}

}  // namespace qelmar::fuzz
