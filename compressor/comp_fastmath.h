// Branch-free natural logarithm and exponential in plain double arithmetic, so that
// loops over blocks vectorize; within a few units in the last place of std::log/exp.
#pragma once

#include <cstdint>
#include <cstring>

namespace qelmar::compressor {
namespace fastmath {
// Internal linkage: each kernel build keeps its own copy for its instruction set.
namespace {

inline uint64_t Bits(double x)
{
    uint64_t b;
    std::memcpy(&b, &x, 8);
    return b;
}

inline double FromBits(uint64_t b)
{
    double x;
    std::memcpy(&x, &b, 8);
    return x;
}

constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;

// ln x for positive normal x (the callers floor their input at 1e-9).
inline double Log(double x)
{
    const uint64_t b = Bits(x);
    // Mantissa m in [1, 2), exponent e; then m in [sqrt(1/2), sqrt(2)).
    double m = FromBits((b & 0x000FFFFFFFFFFFFFull) | 0x3FF0000000000000ull);
    double e = FromBits((b >> 52) | 0x4330000000000000ull) - (4503599627370496.0 + 1023.0);
    const bool high = m > 1.4142135623730951;
    m = high ? 0.5 * m : m;
    e = high ? e + 1.0 : e;
    // ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.1716.
    const double s = (m - 1.0) / (m + 1.0);
    const double z = s * s;
    double p = 1.0 / 21;
    p = p * z + 1.0 / 19;
    p = p * z + 1.0 / 17;
    p = p * z + 1.0 / 15;
    p = p * z + 1.0 / 13;
    p = p * z + 1.0 / 11;
    p = p * z + 1.0 / 9;
    p = p * z + 1.0 / 7;
    p = p * z + 1.0 / 5;
    p = p * z + 1.0 / 3;
    const double lnm = 2.0 * s + 2.0 * s * z * p;
    return e * kLn2Hi + (e * kLn2Lo + lnm);
}

// e^y for y <= 709; results below about 1e-307 flush to 0 (y < -708).
inline double Exp(double y)
{
    constexpr double kLog2e = 1.4426950408889634;
    constexpr double kShift = 6755399441055744.0;  // 1.5 * 2^52: rounds to an integer
    const bool tiny = y < -708.0;
    y = tiny ? -708.0 : y;
    const double shifted = y * kLog2e + kShift;
    const double n = shifted - kShift;
    const double r = (y - n * kLn2Hi) - n * kLn2Lo;  // |r| <= ln2 / 2
    double p = 1.0 / 479001600;                      // 1/12!
    p = p * r + 1.0 / 39916800;
    p = p * r + 1.0 / 3628800;
    p = p * r + 1.0 / 362880;
    p = p * r + 1.0 / 40320;
    p = p * r + 1.0 / 5040;
    p = p * r + 1.0 / 720;
    p = p * r + 1.0 / 120;
    p = p * r + 1.0 / 24;
    p = p * r + 1.0 / 6;
    p = p * r + 0.5;
    p = p * r + 1.0;
    p = p * r + 1.0;
    // 2^n from the integer held in the low bits of the shifted value.
    const uint64_t k = Bits(shifted) - Bits(kShift);
    const double scale = FromBits((k + 1023) << 52);
    return tiny ? 0.0 : p * scale;
}

}  // namespace
}  // namespace fastmath
}  // namespace qelmar::compressor
