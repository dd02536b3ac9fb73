// Branch-free sine for arrays of modulation phases (vectorizes; within one unit in the last
// place of the C library's sin for |x| below 2^19 * pi / 2).
#pragma once

#include <cstdint>
#include <cstring>

namespace qelmar::reverb {

inline double RevSin(double x)
{
    // Reduction by pi/2 in three rounds of 33-bit parts (n * part is exact), as the classic
    // medium-range reduction does; y0 + y1 is the reduced argument.
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kPio2_1 = 1.57079632673412561417e+00;
    constexpr double kPio2_2 = 6.07710050630396597660e-11;
    constexpr double kPio2_2t = 2.02226624879595063154e-21;
    constexpr double kPio2_3 = 2.02226624871116645580e-21;
    constexpr double kPio2_3t = 8.47842766036889956997e-32;
    // Round to nearest by the 1.5 * 2^52 shift; the low bits of t then hold the quadrant.
    constexpr double kShift = 6755399441055744.0;
    const double t = x * kTwoOverPi + kShift;
    const double fn = t - kShift;
    double r = x - fn * kPio2_1;
    double h = r;
    double w = fn * kPio2_2;
    r = h - w;
    w = fn * kPio2_2t - ((h - r) - w);
    h = r;
    w = fn * kPio2_3;
    r = h - w;
    w = fn * kPio2_3t - ((h - r) - w);
    const double y0 = r - w;
    const double y1 = (r - y0) - w;
    uint64_t q;
    std::memcpy(&q, &t, sizeof q);

    // Kernels on [-pi/4, pi/4] (the classic minimax coefficients).
    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03, C3 = 2.48015872894767294178e-05,
                     C4 = -2.75573143513906633035e-07, C5 = 2.08757232129817482790e-09,
                     C6 = -1.13596475577881948265e-11;
    const double z = y0 * y0;
    const double v = z * y0;
    const double rs = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    const double s = y0 - ((z * (0.5 * y1 - v * rs) - y1) - v * S1);
    const double rc = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    const double hz = 0.5 * z;
    const double one = 1.0 - hz;
    const double c = one + (((1.0 - one) - hz) + (z * rc - y0 * y1));

    uint64_t sb, cb;
    std::memcpy(&sb, &s, sizeof sb);
    std::memcpy(&cb, &c, sizeof cb);
    const uint64_t odd = 0 - (q & 1);
    uint64_t bits = (cb & odd) | (sb & ~odd);
    bits ^= (q & 2) << 62;
    double out;
    std::memcpy(&out, &bits, sizeof out);
    return out;
}

// RevSin lane by lane on a vector of doubles (V) with its 64-bit integer twin (U): the same
// operations, so every lane has the bits of RevSin.
template <typename V, typename U>
__attribute__((always_inline)) inline V RevSinLanes(V x)
{
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kPio2_1 = 1.57079632673412561417e+00;
    constexpr double kPio2_2 = 6.07710050630396597660e-11;
    constexpr double kPio2_2t = 2.02226624879595063154e-21;
    constexpr double kPio2_3 = 2.02226624871116645580e-21;
    constexpr double kPio2_3t = 8.47842766036889956997e-32;
    constexpr double kShift = 6755399441055744.0;
    const V t = x * kTwoOverPi + kShift;
    const V fn = t - kShift;
    V r = x - fn * kPio2_1;
    V h = r;
    V w = fn * kPio2_2;
    r = h - w;
    w = fn * kPio2_2t - ((h - r) - w);
    h = r;
    w = fn * kPio2_3;
    r = h - w;
    w = fn * kPio2_3t - ((h - r) - w);
    const V y0 = r - w;
    const V y1 = (r - y0) - w;
    const U q = (U)t;

    constexpr double S1 = -1.66666666666666324348e-01, S2 = 8.33333333332248946124e-03,
                     S3 = -1.98412698298579493134e-04, S4 = 2.75573137070700676789e-06,
                     S5 = -2.50507602534068634195e-08, S6 = 1.58969099521155010221e-10;
    constexpr double C1 = 4.16666666666666019037e-02, C2 = -1.38888888888741095749e-03, C3 = 2.48015872894767294178e-05,
                     C4 = -2.75573143513906633035e-07, C5 = 2.08757232129817482790e-09,
                     C6 = -1.13596475577881948265e-11;
    const V z = y0 * y0;
    const V v = z * y0;
    const V rs = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    const V s = y0 - ((z * (0.5 * y1 - v * rs) - y1) - v * S1);
    const V rc = z * (C1 + z * (C2 + z * (C3 + z * (C4 + z * (C5 + z * C6)))));
    const V hz = 0.5 * z;
    const V one = 1.0 - hz;
    const V c = one + (((1.0 - one) - hz) + (z * rc - y0 * y1));

    const U sb = (U)s, cb = (U)c;
    const U odd = 0 - (q & 1);
    U bits = (cb & odd) | (sb & ~odd);
    bits ^= (q & 2) << 62;
    return (V)bits;
}

}  // namespace qelmar::reverb
