/*
 * Checks the biquad designs from two sides: the magnitude in dB of a whole cascade at a chosen
 * frequency, and the coefficients themselves. DesignEqFilter fills the sections and returns their
 * number, and the helpers add up magnitudes or compare coefficients exactly. DesignEqBiquad gives
 * the single sections that clamps, Butterworth Qs and flat tilt corners are held against.
 */
#include "eq/eq_filter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qelmar::eq {
namespace {

constexpr double kFs = 48000.0;

// Sections in series multiply their magnitudes, so their dB values add: -1 dB and -2 dB give -3
// dB. Four is the largest section count the tests expect.
double CascadeDb(EqFilterType type, double f0, double gain, double q, double at, int* count = nullptr)
{
    BiquadCoeffs c[4];
    const int n = DesignEqFilter(type, kFs, f0, gain, q, c);
    if (count)
        *count = n;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += BiquadMagnitudeDb(c[i], at, kFs);
    return sum;
}

void ExpectSame(const BiquadCoeffs& a, const BiquadCoeffs& b)
{
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.b1, b.b1);
    EXPECT_EQ(a.b2, b.b2);
    EXPECT_EQ(a.a1, b.a1);
    EXPECT_EQ(a.a2, b.a2);
}

struct MagCase {
    const char* name;
    EqFilterType type;
    double f0, gain, q, at, expectDb, tol;
    int sections;
};

TEST(EqFilter, MagnitudesAndSectionCounts)
{
    // The cut corners read 10 log10(1/2) = -3.0103 dB whatever the order, and the Q of 5 must not
    // show: a single section with that Q would read about +14 dB. Two octaves down, the 48 dB cut
    // has lost about 2 * 48 = 96 dB. A tilt of +12 is split into -6 at the low end and +6 at the
    // high end.
    const MagCase cases[] = {
        {"low cut 12 corner", kEqLowCut12, 1000, 0, 5, 1000, -3.0103, 0.001, 1},
        {"low cut 24 corner", kEqLowCut24, 1000, 0, 5, 1000, -3.0103, 0.001, 2},
        {"low cut 48 corner", kEqLowCut48, 1000, 0, 5, 1000, -3.0103, 0.001, 4},
        {"high cut 12 corner", kEqHighCut12, 1000, 0, 5, 1000, -3.0103, 0.001, 1},
        {"high cut 24 corner", kEqHighCut24, 1000, 0, 5, 1000, -3.0103, 0.001, 2},
        {"high cut 48 corner", kEqHighCut48, 1000, 0, 5, 1000, -3.0103, 0.001, 4},
        {"low cut 48 two octaves down", kEqLowCut48, 1000, 0, 1, 250, -96.3, 0.5, 4},
        {"bell +6 at centre", kEqBell, 1000, 6, 1, 1000, 6.0, 1e-9, 1},
        {"bell far away", kEqBell, 1000, 6, 1, 20, 0.0, 0.01, 1},
        {"low shelf -12 low end", kEqLowShelf, 1000, -12, 0.707, 20, -12.0, 0.01, 1},
        {"high shelf +12 high end", kEqHighShelf, 1000, 12, 0.707, 20000, 12.0, 0.1, 1},
        {"band pass centre", kEqBandPass, 1000, 18, 2, 1000, 0.0, 1e-9, 1},
        {"all pass flat", kEqAllPass, 1000, 18, 2, 3300, 0.0, 1e-9, 1},
        {"tilt +12 low end", kEqTilt, 1000, 12, 0.707, 20, -6.0, 0.05, 2},
        {"tilt +12 high end", kEqTilt, 1000, 12, 0.707, 20000, 6.0, 0.3, 2},
        {"flat tilt +12 at 20 Hz", kEqFlatTilt, 1000, 12, 3, 20, -6.0, 0.3, 4},
        {"flat tilt +12 at 20 kHz", kEqFlatTilt, 1000, 12, 3, 20000, 6.0, 0.3, 4},
        {"flat tilt -12 at 20 Hz", kEqFlatTilt, 1000, -12, 3, 20, 6.0, 0.3, 4},
        {"unknown code is a bell", 99, 1000, 6, 1, 1000, 6.0, 1e-9, 1},
    };
    for (const MagCase& c : cases) {
        int n = 0;
        EXPECT_NEAR(CascadeDb(c.type, c.f0, c.gain, c.q, c.at, &n), c.expectDb, c.tol) << c.name;
        EXPECT_EQ(n, c.sections) << c.name;
        EXPECT_EQ(EqFilterSectionCount(c.type), c.sections) << c.name;
    }
}

TEST(EqFilter, ZeroGainShapesAreFlat)
{
    for (EqFilterType t : {kEqBell, kEqLowShelf, kEqHighShelf, kEqTilt, kEqFlatTilt})
        for (double f : {20.0, 150.0, 1000.0, 7000.0, 20000.0})
            EXPECT_NEAR(CascadeDb(t, 700, 0.0, 0.9, f), 0.0, 1e-9) << t << " at " << f;
}

TEST(EqFilter, NotchCentreIsFiniteAndDeep)
{
    BiquadCoeffs c[4];
    DesignEqFilter(kEqNotch, kFs, 1000, 0, 2, c);
    // The response has a zero at the centre, whose logarithm would be minus infinity, so the
    // result must stay finite and still be very low.
    const double db = BiquadMagnitudeDb(c[0], 1000, kFs);
    EXPECT_TRUE(std::isfinite(db));
    EXPECT_LT(db, -200.0);
}

TEST(EqFilter, ButterworthSectionQs)
{
    // Butterworth Qs are 1 / (2 cos(angle)), with 22.5 and 67.5 degrees for two sections: 1 / (2 *
    // 0.92388) = 0.5411961. Order matters, as section k is compared with entry k.
    const double q2[] = {0.5411961, 1.3065630};
    const double q4[] = {0.5097956, 0.6013449, 0.8999762, 2.5629154};
    struct {
        EqFilterType type, single;
        const double* qs;
        int n;
    } cases[] = {
        {kEqLowCut24, kEqLowCut12, q2, 2},
        {kEqLowCut48, kEqLowCut12, q4, 4},
        {kEqHighCut24, kEqHighCut12, q2, 2},
        {kEqHighCut48, kEqHighCut12, q4, 4},
    };
    for (const auto& c : cases) {
        BiquadCoeffs out[4];
        ASSERT_EQ(DesignEqFilter(c.type, kFs, 1000, 9, 3, out), c.n);
        for (int k = 0; k < c.n; ++k) {
            // The gain of 9 and Q of 3 passed above must leave no trace here. The 1e-7 allows for
            // the listed Qs being rounded to seven decimals.
            const BiquadCoeffs ref = DesignEqBiquad(c.single, kFs, 1000, 0, c.qs[k]);
            EXPECT_NEAR(out[k].a1, ref.a1, 1e-7);
            EXPECT_NEAR(out[k].a2, ref.a2, 1e-7);
            EXPECT_NEAR(out[k].b0, ref.b0, 1e-7);
        }
    }
    // The 12 dB cuts use 1/sqrt(2) whatever Q says.
    BiquadCoeffs out[4];
    DesignEqFilter(kEqLowCut12, kFs, 1000, 9, 7, out);
    ExpectSame(out[0], DesignEqBiquad(kEqLowCut12, kFs, 1000, 0, 0.7071067811865476));
}

TEST(EqFilter, ClampsFrequencyAndQ)
{
    // Frequency is held between 10 Hz and 0.49 * 48000 = 23520 Hz, and Q between 0.05 and 24; a
    // value outside gives exactly the design at the limit.
    ExpectSame(DesignEqBiquad(kEqBell, kFs, 3, 6, 1), DesignEqBiquad(kEqBell, kFs, 10, 6, 1));
    ExpectSame(DesignEqBiquad(kEqBell, kFs, 30000, 6, 1), DesignEqBiquad(kEqBell, kFs, 23520, 6, 1));
    ExpectSame(DesignEqBiquad(kEqBell, kFs, 1000, 6, 0), DesignEqBiquad(kEqBell, kFs, 1000, 6, 0.05));
    ExpectSame(DesignEqBiquad(kEqBell, kFs, 1000, 6, 100), DesignEqBiquad(kEqBell, kFs, 1000, 6, 24));
    // Cuts and the flat tilt ignore Q (and the cuts gain).
    for (EqFilterType t : {kEqLowCut24, kEqLowCut48, kEqHighCut12, kEqHighCut48, kEqFlatTilt}) {
        BiquadCoeffs a[4], b[4];
        // The flat tilt keeps gain 5 in both designs because its gain does count.
        const int n = DesignEqFilter(t, kFs, 900, t == kEqFlatTilt ? 5 : 0, 0.2, a);
        DesignEqFilter(t, kFs, 900, t == kEqFlatTilt ? 5 : 17, 11, b);
        for (int k = 0; k < n; ++k)
            ExpectSame(a[k], b[k]);
    }
}

TEST(EqFilter, FlatTiltCorners)
{
    struct {
        double freq;
        double corners[4];
    } cases[] = {
        {250, {30, 125, 500, 2000}},
        {100, {30, 125, 500, 2000}},       // e is at least 0.25
        {8000, {480, 2000, 8000, 23520}},  // 32 kHz clamps to 0.49 fs
    };
    for (const auto& c : cases) {
        BiquadCoeffs out[4];
        ASSERT_EQ(DesignEqFilter(kEqFlatTilt, kFs, c.freq, 8, 1, out), 4);
        // The 8 dB are shared by four shelves of 2 dB each.
        for (int i = 1; i < 4; ++i)
            ExpectSame(out[i], DesignEqBiquad(kEqHighShelf, kFs, c.corners[i], 2, 0.707));
        BiquadCoeffs first = DesignEqBiquad(kEqHighShelf, kFs, c.corners[0], 2, 0.707);
        // Half the tilt comes off as a trim, 10^(-0.2) = 0.631 or -4 dB, so the ends sit at -4 and
        // +4 dB. It scales the feed-forward side of the first section and leaves the poles alone.
        const double trim = std::pow(10.0, -8 / 40.0);
        EXPECT_EQ(out[0].b0, first.b0 * trim);
        EXPECT_EQ(out[0].a1, first.a1);
    }
}

TEST(EqFilter, LeavesUnusedSectionsAndCachedDesignMatches)
{
    BiquadCoeffs out[4];
    // A marker that a one-section design must not overwrite.
    out[1].b0 = 42.0;
    EXPECT_EQ(DesignEqFilter(kEqBell, kFs, 1000, 3, 1, out), 1);
    EXPECT_EQ(out[1].b0, 42.0);

    EqTrigCache cache[4];
    // Repeated and changing frequencies share one cache that is not reset between types, so a
    // stale entry would show as a coefficient mismatch.
    const double freqs[] = {20, 20, 1000, 1000, 19000, 35, 35};
    for (EqFilterType t = 0; t < kEqFilterTypeCount; ++t) {
        for (double f : freqs) {
            BiquadCoeffs a[4], b[4];
            const int n = DesignEqFilter(t, kFs, f, -7.5, 2.2, a);
            ASSERT_EQ(DesignEqFilterCached(t, kFs, f, -7.5, 2.2, b, cache), n);
            for (int k = 0; k < n; ++k)
                ExpectSame(a[k], b[k]);
        }
    }
}

}  // namespace
}  // namespace qelmar::eq
