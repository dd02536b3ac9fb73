// log10 and 10^x of our own, where the C library's calls cost more than the work around them.
#pragma once

#include <cstdint>
#include <cstring>

namespace qelmar::eq {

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
    const double p =
        1.0 / 3 +
        z * (1.0 / 5 +
             z * (1.0 / 7 +
                  z * (1.0 / 9 + z * (1.0 / 11 + z * (1.0 / 13 + z * (1.0 / 15 + z * (1.0 / 17 + z * (1.0 / 19))))))));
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
    const V p =
        1.0 / 3 +
        z * (1.0 / 5 +
             z * (1.0 / 7 +
                  z * (1.0 / 9 + z * (1.0 / 11 + z * (1.0 / 13 + z * (1.0 / 15 + z * (1.0 / 17 + z * (1.0 / 19))))))));
    const V lnm = 2.0 * s + 2.0 * s * z * p;
    x = (e * 0.69314718055994531 + lnm) * 0.43429448190325182;
}

// Exp10Small in place, lane by lane on a vector of doubles (V) with its unsigned 64-bit integer twin (U),
// or on one double with uint64_t.
template <typename V, typename U>
__attribute__((always_inline)) inline void Exp10SmallLanes(V& x)
{
    constexpr double kLn10 = 2.30258509299404568402;
    constexpr double kInvLn2 = 1.44269504088896338700e+00;
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52: rounds to an integer in the low bits
    constexpr unsigned long long kShiftBits = 0x4338000000000000ull;
    const V y = x * kLn10;
    const V t = y * kInvLn2 + kShift;
    const V fk = t - kShift;
    const V r = (y - fk * kLn2Hi) - fk * kLn2Lo;
    constexpr double c2 = 1.0 / 2, c3 = 1.0 / 6, c4 = 1.0 / 24, c5 = 1.0 / 120, c6 = 1.0 / 720, c7 = 1.0 / 5040,
                     c8 = 1.0 / 40320, c9 = 1.0 / 362880, c10 = 1.0 / 3628800, c11 = 1.0 / 39916800,
                     c12 = 1.0 / 479001600, c13 = 1.0 / 6227020800;
    const V q =
        c2 +
        r * (c3 +
             r * (c4 +
                  r * (c5 + r * (c6 + r * (c7 + r * (c8 + r * (c9 + r * (c10 + r * (c11 + r * (c12 + r * c13))))))))));
    const V p = 1.0 + (r + (r * r) * q);
    U tBits;
    std::memcpy(&tBits, &t, sizeof tBits);
    const U scaleBits = ((tBits - kShiftBits) + 1023) << 52;
    V scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    x = scale * p;
}

// 10^x for |x| <= 8, within a few ulp for |x| <= 1.5 (the rounding of x ln 10 grows with |x|):
// e^y = 2^k e^r with y = x ln 10 = k ln 2 + r, |r| <= ln 2 / 2, e^r by its series to r^13.
inline double Exp10Small(double x)
{
    Exp10SmallLanes<double, uint64_t>(x);
    return x;
}

}  // namespace qelmar::eq
