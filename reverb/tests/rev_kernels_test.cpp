#include "framework/dsp_math.h"
#include "reverb/rev_analyser.h"
#include "reverb/rev_lfo.h"
#include "reverb/rev_math.h"
#include "framework/fast_tanh.h"
#include "reverb/tests/rev_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qelmar::reverb {
namespace {

int64_t UlpDistance(double a, double b)
{
    int64_t ia, ib;
    std::memcpy(&ia, &a, 8);
    std::memcpy(&ib, &b, 8);
    if (ia < 0)
        ia = INT64_MIN - ia;
    if (ib < 0)
        ib = INT64_MIN - ib;
    return ia > ib ? ia - ib : ib - ia;
}

TEST(RevSin, MatchesTheLibrarySine)
{
    // Modulation phases: from 0 up to thousands of radians after hours of running. The GNU C
    // library's sin is the reference (correctly rounded almost everywhere); other C libraries
    // are less exact, so elsewhere only the absolute error is checked. Next to the zeros of sin
    // the error is always taken absolutely.
#ifdef __GLIBC__
    constexpr int64_t kUlps = 1;
#else
    constexpr int64_t kUlps = 64;
#endif
    int64_t worst = 0;
    double worstAbs = 0.0;
    for (int i = 0; i < 400000; ++i) {
        const double x = i * 0.0123456789 + (i % 7) * 1e-3;
        const double want = std::sin(x), got = RevSin(x);
        if (std::fabs(want) > 1e-3)
            worst = std::max(worst, UlpDistance(want, got));
        worstAbs = std::max(worstAbs, std::fabs(want - got));
    }
    EXPECT_LE(worst, kUlps);
    EXPECT_LT(worstAbs, 4.5e-16);
    for (double v : {1e-9, kPi / 2, 0.5, -2.5})
        EXPECT_LE(UlpDistance(RevSin(v), std::sin(v)), 1) << v;
    EXPECT_EQ(RevSin(0.0), 0.0);
    EXPECT_LT(std::fabs(RevSin(kPi) - 1.2246467991473532e-16), 1e-31);
}

TEST(RevSin, LanesMatchTheScalarSine)
{
    typedef double V8 __attribute__((vector_size(64)));
    typedef uint64_t U8 __attribute__((vector_size(64)));
    for (int i = 0; i < 20000; ++i) {
        V8 x;
        for (int k = 0; k < 8; ++k)
            x[k] = (i * 8 + k) * 0.0123456789 - 3.0 + (k % 3) * 1e-3;
        const V8 y = RevSinLanes<V8, U8>(x);
        for (int k = 0; k < 8; ++k) {
            const double want = RevSin(x[k]), got = y[k];
            ASSERT_EQ(std::memcmp(&want, &got, sizeof want), 0) << x[k];
        }
    }
}

// The rotated modulation sines against the sine of the phase accumulated as the render does
// it: within 1e-13 over a chunk of 64 samples, for the rates and steps the lines use, plus the
// rounding the phase itself gathers over the chunk (64 units in its last place; the phases of
// lines 1..7 drift above 2 pi over time, as only line 0's is wrapped).
TEST(RevLfo, RotationFollowsTheSineOfThePhase)
{
    typedef double V8 __attribute__((vector_size(64)));
    typedef uint64_t U8 __attribute__((vector_size(64)));
    double worst = 0.0;
    for (double sr : {8000.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0}) {
        V8 step, phase;
        for (int k = 0; k < 8; ++k) {
            step[k] = kTwoPi * (0.31 + 0.07 * k) / sr;
            phase[k] = kTwoPi * k / 8.0;
        }
        for (int chunk = 0; chunk < 2000; ++chunk) {
            RevLfo<V8, U8> lfo;
            lfo.start(phase, step);
            for (int i = 0; i < 64; ++i) {
                const V8 got = lfo.next();
                for (int k = 0; k < 8; ++k) {
                    const double ulp = std::nextafter(std::fabs(phase[k]), INFINITY) - std::fabs(phase[k]);
                    worst = std::max(worst, std::fabs(got[k] - std::sin(phase[k])) - 64.0 * ulp);
                }
                phase += step;
                if (phase[0] > kTwoPi)
                    phase -= kTwoPi;
            }
            // Far into the cycle too.
            phase += step * 977.0;
        }
    }
    EXPECT_LE(worst, 1e-13);
}

// The saturation's tanh against the C library's: within 4 units in the last place over the
// whole range (tiny, denormal, near 1, saturated), odd, and the same bits in every lane.
TEST(FastTanh, MatchesTheLibraryTanh)
{
    typedef double V8 __attribute__((vector_size(64)));
    typedef uint64_t U8 __attribute__((vector_size(64)));
    uint32_t seed = 5;
    auto uniform = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / 8388608.0 - 1.0;
    };
    int64_t worst = 0;
    for (int i = 0; i < 400000; ++i) {
        const double scale[5] = {30.0, 2.0, 0.25, 1e-4, 1e-310};
        const double x = uniform() * scale[i % 5];
        const double got = FastTanh(x);
        worst = std::max(worst, UlpDistance(got, std::tanh(x)));
        ASSERT_EQ(FastTanh(-x), -got) << x;
        const V8 lanes = FastTanhLanes<V8, U8>((V8){} + x);
        ASSERT_EQ(std::memcmp(&lanes[5], &got, sizeof got), 0) << x;
    }
    EXPECT_LE(worst, 4);
    EXPECT_EQ(FastTanh(0.0), 0.0);
    EXPECT_TRUE(std::signbit(FastTanh(-0.0)));
    EXPECT_EQ(FastTanh(25.0), 1.0);
    EXPECT_EQ(FastTanh(-INFINITY), -1.0);
    EXPECT_EQ(FastTanh(1e300), 1.0);
    EXPECT_TRUE(std::isnan(FastTanh(NAN)));
}

// The sections exactly as the transposed direct form II with all five coefficients.
struct NaiveAnalyser {
    double b0[128], b1[128], b2[128], a1[128], a2[128], z1[128] = {}, z2[128] = {}, env[128] = {};
    double release;
    explicit NaiveAnalyser(double sr)
    {
        for (int i = 0; i < 128; ++i) {
            const double f = std::min(30.0 * std::pow(600.0, i / 127.0), 0.45 * sr);
            const double w = kTwoPi * f / sr;
            const double alpha = std::sin(w) / 32.0;
            b0[i] = alpha / (1.0 + alpha);
            b1[i] = 0.0;
            b2[i] = -alpha / (1.0 + alpha);
            a1[i] = -2.0 * std::cos(w) / (1.0 + alpha);
            a2[i] = (1.0 - alpha) / (1.0 + alpha);
        }
        release = std::exp(-1.0 / (0.06 * sr));
    }
    void run(double m)
    {
        for (int i = 0; i < 128; ++i) {
            const double y = b0[i] * m + z1[i];
            z1[i] = b1[i] * m - a1[i] * y + z2[i];
            z2[i] = b2[i] * m - a2[i] * y;
            const double a = std::fabs(y);
            env[i] = a > env[i] ? a : release * env[i] + (1.0 - release) * a;
        }
    }
};

double SpectrumOf(double env)
{
    const double v = (20.0 * std::log10(env + 1e-12) + 60.0) / 66.0;
    return std::min(std::max(v, 0.0), 1.0);
}

// The float32 sections against the float64 ones: every spectrum value within 0.001 (0.066 dB) on
// noise, on a silent stretch that releases the envelopes, and on tones at the lowest, a middle
// and the highest band, in every instruction-set variant (the AVX variant gives the portable
// bits; the fused ones, AVX2 and AVX-512, round differently).
TEST(RevAnalyser, FollowsTheFloat64SectionsWithinTolerance)
{
    constexpr double kTolerance = 0.001;
    for (double sr : {44100.0, 48000.0, 22050.0, 96000.0}) {
        NaiveAnalyser naive(sr);
        // Variants 0 portable, 1 AVX, 2 AVX2, 3 AVX-512, limited to this processor.
        RevAnalyser variants[4];
        for (RevAnalyser& a : variants)
            a.design(sr);
        for (int i = 0; i < 128; ++i) {
            ASSERT_EQ(variants[0].b0(i), naive.b0[i]);
            ASSERT_EQ(variants[0].a1(i), naive.a1[i]);
            ASSERT_EQ(variants[0].a2(i), naive.a2[i]);
        }
        const int n = static_cast<int>(1.5 * sr);
        const std::vector<float> noise = test::Noise(n, 0.8, 17);
        std::vector<double> in(noise.begin(), noise.end());
        for (int i = n / 5; i < n / 5 + n / 10; ++i)
            in[i] = 0.0;  // a silent stretch: the envelopes release
        const double tones[3] = {30.0, 1000.0, std::min(18000.0, 0.45 * sr)};
        for (int i = n / 2; i < n; ++i) {
            const int t = (i - n / 2) * 3 / (n - n / 2);
            in[i] = 0.5 * std::sin(kTwoPi * tones[t] * i / sr);
        }
        double worst[4] = {};
        for (int start = 0; start < n; start += 37) {
            const int len = std::min(37, n - start);
            for (int v = 0; v < 4; ++v)
                variants[v].processVariant(v, in.data() + start, len);
            for (int i = 0; i < len; ++i)
                naive.run(in[start + i]);
            for (int b = 0; b < 128; ++b) {
                ASSERT_EQ(variants[1].envelope(b), variants[0].envelope(b)) << sr << " band " << b;
                for (int v = 0; v < 4; ++v)
                    worst[v] =
                        std::max(worst[v], std::fabs(SpectrumOf(variants[v].envelope(b)) - SpectrumOf(naive.env[b])));
            }
        }
        for (int v = 0; v < 4; ++v)
            EXPECT_LE(worst[v], kTolerance) << sr << " variant " << v;
        float spectrum[128];
        variants[0].spectrum(spectrum);
        for (int b = 0; b < 128; ++b)
            EXPECT_EQ(spectrum[b], static_cast<float>(SpectrumOf(variants[0].envelope(b))));
    }
}

TEST(ReverbRender, WidestAndPortableVariantsAgreeWithinRounding)
{
    if (ReverbEngine::bestRenderVariant() == 0)
        GTEST_SKIP() << "no wide variant on this processor";
    test::Values v =
        test::WithPlain({{kRevDucking, 30.0}, {kRevModDepth, 1.0}, {kRevPostEqFirst + kRevBandGain, -5.0}});
    v[kRevAutoGateOn] = 1.0;
    v[kRevPostEqFirst + kRevBandOn] = 1.0;
    v[kRevDecayEqFirst + kRevBandOn] = 1.0;
    v[kRevDecayEqFirst + kRevBandGain] = 0.9;
    ReverbEngine a, b;
    test::Prepare(a, v, 48000.0);
    test::Prepare(b, v, 48000.0);
    std::vector<float> al = test::Noise(9000, 0.7, 61), ar = test::Noise(9000, 0.7, 62);
    std::vector<float> bl = al, br = ar;
    for (int start = 0; start < 9000; start += 500) {
        float* pa[2] = {al.data() + start, ar.data() + start};
        float* pb[2] = {bl.data() + start, br.data() + start};
        a.render(pa, 2, 500);
        b.renderPortable(pb, 2, 500);
    }
    // Within rounding (the widest variant fuses multiply-adds).
    double worst = 0.0;
    for (size_t i = 0; i < al.size(); ++i)
        worst = std::max(
            {worst, std::fabs(static_cast<double>(al[i]) - bl[i]), std::fabs(static_cast<double>(ar[i]) - br[i])});
    EXPECT_LE(worst, 1e-6);
    EXPECT_NEAR(a.tailDb(), b.tailDb(), 1e-5);
    for (int i = 0; i < 128; ++i)
        EXPECT_NEAR(a.spectrum()[i], b.spectrum()[i], 0.001);
}

}  // namespace
}  // namespace qelmar::reverb
