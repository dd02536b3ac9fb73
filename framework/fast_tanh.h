// Branch-free hyperbolic tangent for arrays (vectorizes; within 4 units in the last place of
// the C library's tanh everywhere): tanh |x| = e / (e + 2), e = expm1(2 |x|), the sign copied.
#pragma once

#include <cstdint>
#include <cstring>

namespace qelmar {

// FastTanh lane by lane on a vector of doubles (V) with its 64-bit integer twin (U); V = double
// and U = uint64_t give the scalar form with the same bits.
template <typename V, typename U>
__attribute__((always_inline)) inline V FastTanhLanes(V x)
{
    constexpr uint64_t kSign = 0x8000000000000000ull;
    U bits;
    std::memcpy(&bits, &x, sizeof bits);
    const U sign = bits & kSign;
    U absBits = bits & ~kSign;
    V a;
    std::memcpy(&a, &absBits, sizeof a);
    // tanh(20) is 1 in double precision; the limit also keeps expm1 finite (NaN stays NaN).
    const V twenty = V{} + 20.0;
    a = a < twenty ? a : (a == a ? twenty : a);
    const V y = a + a;

    // expm1(y), y in [0, 40]: y = k ln2 + r, |r| <= ln2 / 2, expm1(y) = 2^k p + (2^k - 1), p = expm1(r).
    constexpr double kInvLn2 = 1.44269504088896338700e+00;
    constexpr double kLn2Hi = 6.93147180369123816490e-01;
    constexpr double kLn2Lo = 1.90821492927058770002e-10;
    constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52: rounds to an integer in the low bits
    const V t = y * kInvLn2 + kShift;
    const V fk = t - kShift;
    const V r = (y - fk * kLn2Hi) - fk * kLn2Lo;
    // Taylor series to r^13 (the remainder is below 2^-56 of r on |r| <= ln2 / 2).
    constexpr double c2 = 1.0 / 2, c3 = 1.0 / 6, c4 = 1.0 / 24, c5 = 1.0 / 120, c6 = 1.0 / 720, c7 = 1.0 / 5040,
                     c8 = 1.0 / 40320, c9 = 1.0 / 362880, c10 = 1.0 / 3628800, c11 = 1.0 / 39916800,
                     c12 = 1.0 / 479001600, c13 = 1.0 / 6227020800;
    const V q =
        c2 +
        r * (c3 +
             r * (c4 +
                  r * (c5 + r * (c6 + r * (c7 + r * (c8 + r * (c9 + r * (c10 + r * (c11 + r * (c12 + r * c13))))))))));
    const V p = r + (r * r) * q;
    constexpr uint64_t kShiftBits = 0x4338000000000000ull;  // the bits of kShift
    U tBits;
    std::memcpy(&tBits, &t, sizeof tBits);
    const U scaleBits = ((tBits - kShiftBits) + 1023) << 52;
    V scale;
    std::memcpy(&scale, &scaleBits, sizeof scale);
    const V e = scale * p + (scale - 1.0);

    const V th = e / (e + 2.0);
    U outBits;
    std::memcpy(&outBits, &th, sizeof outBits);
    outBits |= sign;
    V out;
    std::memcpy(&out, &outBits, sizeof out);
    return out;
}

inline double FastTanh(double x)
{
    return FastTanhLanes<double, uint64_t>(x);
}

}  // namespace qelmar
