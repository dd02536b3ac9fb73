// A log10 of our own for levels in dB, where the C library's call costs more than the level.
#pragma once

#include <cstdint>
#include <cstring>

namespace qelmar {

// log10 of a positive normal x, within a few ulp: x = m * 2^e with m in [sqrt(1/2), sqrt(2)),
// ln m = 2 atanh(s) with s = (m - 1) / (m + 1), |s| < 0.172, by its series to s^19.
inline double Log10Positive(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    int e = static_cast<int>((u >> 52) & 0x7ff) - 1023;
    u = (u & 0x000fffffffffffffull) | 0x3ff0000000000000ull;
    double m;
    std::memcpy(&m, &u, sizeof m);
    if (m > 1.4142135623730951) {
        m *= 0.5;
        ++e;
    }
    const double s = (m - 1.0) / (m + 1.0), z = s * s;
    const double p = 1.0 / 3 + z * (1.0 / 5 + z * (1.0 / 7 + z * (1.0 / 9 + z * (1.0 / 11 + z * (1.0 / 13 +
                     z * (1.0 / 15 + z * (1.0 / 17 + z * (1.0 / 19))))))));
    const double lnm = 2.0 * s + 2.0 * s * z * p;
    return (e * 0.69314718055994531 + lnm) * 0.43429448190325182;
}

// Log10Positive lane by lane, in place, on a vector of doubles (V) with its 64-bit integer twin
// (U): the same operations, so the same bits.
template <typename V, typename U>
__attribute__((always_inline)) inline void Log10PositiveLanes(V& x)
{
    U u;
    std::memcpy(&u, &x, sizeof u);
    // The biased exponent as a double: 2^52 + e - 2^52.
    const U eBits = ((u >> 52) & 0x7ff) | 0x4330000000000000ll;
    V e;
    std::memcpy(&e, &eBits, sizeof e);
    e = (e - 4503599627370496.0) - 1023.0;
    const U mBits = (u & 0x000fffffffffffffll) | 0x3ff0000000000000ll;
    V m;
    std::memcpy(&m, &mBits, sizeof m);
    const auto big = m > 1.4142135623730951;
    m = big ? m * 0.5 : m;
    e = big ? e + 1.0 : e;
    const V s = (m - 1.0) / (m + 1.0), z = s * s;
    const V p = 1.0 / 3 + z * (1.0 / 5 + z * (1.0 / 7 + z * (1.0 / 9 + z * (1.0 / 11 + z * (1.0 / 13 +
                z * (1.0 / 15 + z * (1.0 / 17 + z * (1.0 / 19))))))));
    const V lnm = 2.0 * s + 2.0 * s * z * p;
    x = (e * 0.69314718055994531 + lnm) * 0.43429448190325182;
}

}  // namespace qelmar
