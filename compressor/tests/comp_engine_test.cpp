#include "compressor/comp_engine.h"
#include "compressor/comp_fastmath.h"
#include "compressor/comp_params.h"
#include "framework/dsp_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace qelmar::compressor {
namespace {

struct Defaults {
    double n[kCompParamCount];
    Defaults()
    {
        for (int i = 0; i < kCompParamCount; ++i)
            n[i] = CompDefaultNormalized(i);
    }
};

// The sample rate must be set before CompUpdateEngine, which derives the time and filter
// coefficients from it and replaces a rate it cannot use.
CompEngine MakeEngine(double fs, const double* normalized)
{
    CompEngine engine;
    engine.sampleRate = fs;
    CompUpdateEngine(engine, normalized);
    return engine;
}

std::vector<double> Alternating(size_t count, double amplitude)
{
    std::vector<double> v(count);
    for (size_t i = 0; i < count; ++i)
        v[i] = (i % 2 ? -amplitude : amplitude);
    return v;
}

// The detector pointers refer to the same buffers as the audio, so a detector sample has to be
// read before the output overwrites it. The input is gone afterwards: callers refill l and r
// unless they want the output processed again.
void Render(CompEngine& engine, std::vector<double>& l, std::vector<double>& r, int channels = 2)
{
    double* main[2] = {l.data(), r.data()};
    const double* det[2] = {l.data(), r.data()};
    engine.processBlock(main, det, channels, static_cast<int32_t>(l.size()));
}

TEST(CompEngine, DefaultsSettleOnAlternatingHalfScale)
{
    Defaults d;
    CompEngine engine = MakeEngine(48000, d.n);
    std::vector<double> l, r;
    for (int block = 0; block < 100; ++block) {
        l = Alternating(512, 0.5);
        r = l;
        Render(engine, l, r);
    }
    // The input of -6.02 dB is 11.98 dB over the threshold, and 4:1 leaves a quarter of that: -18
    // + 11.98 / 4 = -15.005 dB, which is 0.1777 in amplitude and 8.985 dB below the input.
    EXPECT_NEAR(engine.blockReductionDb, 8.985, 5e-4);
    EXPECT_NEAR(engine.gainDb[0], -8.9845, 5e-4);
    EXPECT_EQ(engine.gainDb[0], engine.gainDb[1]);
    EXPECT_NEAR(std::fabs(l[511]), 0.1777, 5e-5);
    EXPECT_NEAR(std::fabs(r[100]), 0.1777, 5e-5);
}

TEST(CompEngine, StaticCurve)
{
    struct Case {
        double x, t, w, r, y;
    };
    // The columns are input level, threshold, knee width, ratio and expected output level. Inside
    // the knee the output is x + (1/R - 1)(x - T + W/2)^2 / 2W. For x = T = -18, W = 6 and R = 4
    // that is -18 - 0.75 * 9 / 12 = -18.5625.
    const Case cases[] = {
        {-30, -18, 6, 4, -30},       // below the knee
        {-21, -18, 6, 4, -21},       // knee start
        {-18, -18, 6, 4, -18.5625},  // knee middle
        {-15, -18, 6, 4, -17.25},    // knee end joins T + d/R
        {-6, -18, 6, 4, -15},        // above
        {-18, -18, 0, 4, -18},       // hard knee at the threshold: no change
        {-18.000001, -18, 0, 4, -18.000001},
        {-10, -18, 0, 4, -16},
        {0, -18, 0, 100, -17.82},  // top ratio: within 1/100 of the overshoot
        {-18, -18, 24, 1, -18},    // ratio 1: unity everywhere, knee included
        {0, -60, 24, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(CompStaticCurveDb(c.x, c.t, c.w, c.r), c.y, 1e-9) << c.x << " " << c.w << " " << c.r;

    // At ratio 1 the gain must be exactly 0 dB and not just close to it, since the ratio 1 cases
    // in SpecialCases expect unchanged bits. At 4:1 the curve may only lower the level.
    for (double x : {-80.0, -21.0, -18.0, -15.0, -3.1, 0.0, 6.0}) {
        EXPECT_EQ(CompTargetGainDb(x, -18, 6, 1), 0.0) << x;
        EXPECT_LE(CompTargetGainDb(x, -18, 6, 4), 0.0) << x;
    }

    // Continuous and monotone across both knee edges.
    double prev = CompStaticCurveDb(-40, -18, 6, 4);
    // Steps of 0.001 dB cross the knee edges at -21 and -15. The output may not fall, and it may
    // rise by no more than the step plus some room for rounding, because the slope is at most 1.
    for (double x = -40 + 1e-3; x <= 0; x += 1e-3) {
        const double y = CompStaticCurveDb(x, -18, 6, 4);
        ASSERT_GE(y, prev) << x;
        ASSERT_LE(y - prev, 1.0001e-3) << x;
        prev = y;
    }
}

// Special cases of the render path, stereo, 48 kHz, loud input.
TEST(CompEngine, SpecialCases)
{
    enum Expect { kBitExact, kScaled };
    struct Case {
        const char* name;
        std::vector<std::pair<int, double>> params;
        bool bypass;
        int channels;
        Expect expect;
        double scale;  // kScaled: output = input * scale
        bool reduces;  // blockReductionDb > 1 dB, else == 0
    };
    // Bypass and mix 0 leave the audio alone but still expect more than 1 dB of measured
    // reduction, so detection has to keep running in both. Makeup reaches 24 dB, so 0.5 in the
    // last row means 12 dB, a factor of 10^(12 / 20) = 3.98.
    const Case cases[] = {
        {"bypass", {}, true, 2, kBitExact, 1, true},
        {"mix 0", {{kCompMix, 0.0}, {kCompMakeup, 1.0}}, false, 2, kBitExact, 1, true},
        {"ratio 1", {{kCompRatio, 0.0}}, false, 2, kBitExact, 1, false},
        {"ratio 1 hard knee",
         {{kCompRatio, 0.0}, {kCompKnee, 0.0}, {kCompThreshold, 0.0}},
         false,
         2,
         kBitExact,
         1,
         false},
        {"no channels", {{kCompMakeup, 1.0}}, false, 0, kBitExact, 1, false},
        {"mono", {{kCompRatio, 0.0}, {kCompMakeup, 1.0}}, false, 1, kScaled, std::pow(10.0, 24.0 / 20), false},
        {"makeup 24 dB", {{kCompRatio, 0.0}, {kCompMakeup, 1.0}}, false, 2, kScaled, std::pow(10.0, 24.0 / 20), false},
        {"quiet below knee", {{kCompMakeup, 0.5}}, false, 2, kScaled, std::pow(10.0, 12.0 / 20), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Defaults d;
        for (auto& p : c.params)
            d.n[p.first] = p.second;
        CompEngine engine = MakeEngine(48000, d.n);
        engine.bypassed = c.bypass;
        // A peak of 0.01 is -40 dB, below the knee, so only the makeup gain acts on it. The other
        // cases peak at about -3 dB, well over the default threshold.
        const double amp = std::string(c.name) == "quiet below knee" ? 0.01 : 0.7;
        std::vector<double> inL(4096), inR(4096);
        for (size_t i = 0; i < inL.size(); ++i) {
            inL[i] = amp * std::sin(0.05 * i);
            inR[i] = -amp * std::sin(0.031 * i + 1);
        }
        std::vector<double> l = inL, r = inR;
        Render(engine, l, r, c.channels);
        for (size_t i = 0; i < l.size(); ++i) {
            const bool secondUsed = c.channels >= 2;
            if (c.expect == kBitExact || c.channels == 0) {
                // Comparing the bytes is stricter than ==, which would accept -0.0 in place of
                // 0.0.
                ASSERT_EQ(std::memcmp(&l[i], &inL[i], 8), 0) << i;
                ASSERT_EQ(std::memcmp(&r[i], &inR[i], 8), 0) << i;
            } else {
                ASSERT_NEAR(l[i], inL[i] * c.scale, 1e-12) << i;
                // With one channel the second buffer is not part of the render and must come out
                // as it went in.
                if (secondUsed)
                    ASSERT_NEAR(r[i], inR[i] * c.scale, 1e-12) << i;
                else
                    ASSERT_EQ(r[i], inR[i]) << i;
            }
        }
        if (c.reduces)
            EXPECT_GT(engine.blockReductionDb, 1.0);
        else
            EXPECT_EQ(engine.blockReductionDb, 0.0);
    }
}

TEST(CompEngine, HardKneeAtThresholdGivesNoReduction)
{
    // Threshold at the level of the signal: a hard knee leaves it, a 6 dB knee does not.
    Defaults d;
    // Inverts the threshold scale of -60 to 0 dB: -6.02 dB becomes (-6.02 + 60) / 60 = 0.8997.
    d.n[kCompThreshold] = (GainToDb(0.5) + 60) / 60;
    for (double knee : {0.0, 0.25}) {
        d.n[kCompKnee] = knee;
        CompEngine engine = MakeEngine(48000, d.n);
        std::vector<double> l, r;
        for (int b = 0; b < 300; ++b) {  // long enough to release the start-up transient
            l = Alternating(512, 0.5);
            r = l;
            Render(engine, l, r);
        }
        // The signal sits in the middle of the knee. A width of 0 leaves it alone, while R = 4 and
        // W = 6 give 0.75 * 9 / 12 = 0.5625 dB.
        if (knee == 0.0)
            EXPECT_LT(engine.blockReductionDb, 1e-6);
        else
            EXPECT_NEAR(engine.blockReductionDb, 0.5625, 1e-3);  // (1/R - 1)(W/2)^2 / 2W
    }
}

TEST(CompEngine, StereoLink)
{
    Defaults d;
    for (int loud : {0, 1}) {
        for (double link : {0.0, 1.0}) {
            SCOPED_TRACE(testing::Message() << "loud channel " << loud << ", link " << link);
            d.n[kCompStereoLink] = link;
            CompEngine engine = MakeEngine(48000, d.n);
            std::vector<double> ch[2];
            for (int b = 0; b < 100; ++b) {
                ch[loud] = Alternating(512, 0.5);       // -6 dB
                ch[1 - loud] = Alternating(512, 0.01);  // -40 dB, below the knee
                Render(engine, ch[0], ch[1]);
            }
            EXPECT_NEAR(engine.gainDb[loud], -8.9845, 1e-3);
            if (link == 0.0)
                EXPECT_GT(engine.gainDb[1 - loud], -1e-9);
            else
                EXPECT_EQ(engine.gainDb[1 - loud], engine.gainDb[loud]);
        }
    }
}

// Recomputes a second-order high-pass with a Q of about 0.7071, where 1.4142 stands for 2Q, and
// all coefficients divided by a0. Both channels' filters must match it.
void ExpectHighPass(const SidechainHpf& f, double fs, double fc)
{
    const double w = 2 * kPi * fc / fs, c = std::cos(w), alpha = std::sin(w) / 1.4142, a0 = 1 + alpha;
    EXPECT_NEAR(f.b0, 0.5 * (1 + c) / a0, 1e-12);
    EXPECT_NEAR(f.b1, -(1 + c) / a0, 1e-12);
    EXPECT_NEAR(f.b2, 0.5 * (1 + c) / a0, 1e-12);
    EXPECT_NEAR(f.a1, -2 * c / a0, 1e-12);
    EXPECT_NEAR(f.a2, (1 - alpha) / a0, 1e-12);
}

TEST(CompEngine, SidechainCornerLimits)
{
    struct Case {
        double fs, n, fc;
    };
    // At a rate of 1000 Hz a 500 Hz corner would lie at half the sample rate, where 1 + cos(w) is
    // 0 and the filter would pass nothing, so 0.49 * 1000 = 490 Hz is used. The normalized -1 is
    // outside the range and shows the lower limit.
    const Case cases[] = {
        {8000, 1.0, 500},   // stays
        {1000, 1.0, 490},   // held at 0.49 fs
        {48000, 0.0, 20},   // bottom of the range
        {48000, -1.0, 10},  // never below 10 Hz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fs);
        Defaults d;
        d.n[kCompScHpf] = c.n;
        CompEngine engine = MakeEngine(c.fs, d.n);
        ExpectHighPass(engine.hpf[0], c.fs, c.fc);
        ExpectHighPass(engine.hpf[1], c.fs, c.fc);
    }
}

TEST(CompEngine, SidechainFilterIgnoresLowFrequencies)
{
    // A loud 40 Hz tone drives the detector at 20 Hz, hardly at 500 Hz.
    double reduction[2];
    for (int k = 0; k < 2; ++k) {
        Defaults d;
        // k is both the array index and the normalized corner: 0 for 20 Hz, 1 for 500 Hz.
        d.n[kCompScHpf] = k;
        CompEngine engine = MakeEngine(48000, d.n);
        std::vector<double> l(48000), r;
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = 0.5 * std::sin(2 * kPi * 40 * i / 48000.0);
        r = l;
        Render(engine, l, r);
        reduction[k] = engine.blockReductionDb;
    }
    // A second-order high-pass at 500 Hz lowers 40 Hz by roughly (40 / 500)^2, about -44 dB, which
    // puts the detector signal far below the threshold.
    EXPECT_GT(reduction[0], 7.5);
    EXPECT_LT(reduction[1], 1.0);
}

TEST(CompEngine, SilenceReleasesTowardsUnity)
{
    Defaults d;
    CompEngine engine = MakeEngine(48000, d.n);
    std::vector<double> l = Alternating(4800, 0.5), r = l;
    Render(engine, l, r);
    ASSERT_LT(engine.gainDb[0], -8.0);
    double prev = engine.gainDb[0];
    // Twenty blocks of 4800 samples last 2 s, more than 16 times the default release time constant
    // of 120 ms, so about 9 dB of reduction shrinks to far less than 0.001 dB. The gain must rise
    // in each block on the way.
    for (int b = 0; b < 20; ++b) {
        l.assign(4800, 0.0);
        r = l;
        Render(engine, l, r);
        EXPECT_GT(engine.gainDb[0], prev);
        prev = engine.gainDb[0];
    }
    EXPECT_GT(engine.gainDb[0], -1e-3);
    EXPECT_LT(engine.blockReductionDb, 1e-3);
}

TEST(CompEngine, LongSilenceSettlesToExactZero)
{
    // No subnormal numbers in the gain or filter states after a release into silence.
    Defaults d;
    d.n[kCompScHpf] = 1.0;
    CompEngine engine = MakeEngine(48000, d.n);
    std::vector<double> l = Alternating(4800, 0.5), r = l;
    Render(engine, l, r);
    ASSERT_LT(engine.gainDb[0], -8.0);
    std::vector<double> zl(48000, 0.0), zr = zl;
    // Thirty seconds are 250 release time constants. Pure exponential decay would still leave
    // about 1e-109 of the start value, so an exact zero requires the engine to cut tiny values
    // off.
    for (int s = 0; s < 30; ++s)
        Render(engine, zl, zr);
    EXPECT_EQ(engine.gainDb[0], 0.0);
    EXPECT_EQ(engine.gainDb[1], 0.0);
    for (const SidechainHpf& f : engine.hpf) {
        EXPECT_EQ(f.z1, 0.0);
        EXPECT_EQ(f.z2, 0.0);
    }
}

TEST(CompEngine, ParameterChangeKeepsState)
{
    Defaults d;
    CompEngine engine = MakeEngine(48000, d.n);
    // A time constant becomes exp(-1 / (seconds * sample rate)) for each sample; the defaults are
    // 10 ms for attack and 120 ms for release.
    EXPECT_DOUBLE_EQ(engine.attackCoef, std::exp(-1.0 / (10 * 0.001 * 48000)));
    EXPECT_DOUBLE_EQ(engine.releaseCoef, std::exp(-1.0 / (120 * 0.001 * 48000)));
    std::vector<double> l = Alternating(1000, 0.5), r = l;
    Render(engine, l, r);
    // Keeps the state from before the update. Only the attack coefficient may change, so that
    // moving a parameter during playback causes no jump in gain or filter.
    const CompEngine before = engine;
    d.n[kCompAttack] = 1.0;
    CompUpdateEngine(engine, d.n);
    EXPECT_DOUBLE_EQ(engine.attackCoef, std::exp(-1.0 / (250 * 0.001 * 48000)));
    EXPECT_EQ(engine.releaseCoef, before.releaseCoef);
    EXPECT_EQ(engine.gainDb[0], before.gainDb[0]);
    EXPECT_EQ(engine.gainDb[1], before.gainDb[1]);
    EXPECT_EQ(engine.hpf[0].z1, before.hpf[0].z1);
    EXPECT_EQ(engine.hpf[1].z2, before.hpf[1].z2);
    EXPECT_EQ(engine.hpf[0].b0, before.hpf[0].b0);

    // reset clears the running state but not the settings, so the attack stays at 250 ms.
    engine.reset();
    EXPECT_EQ(engine.gainDb[0], 0.0);
    EXPECT_EQ(engine.hpf[0].z1, 0.0);
    EXPECT_EQ(engine.blockReductionDb, 0.0);
    EXPECT_EQ(engine.attackCoef, std::exp(-1.0 / (250 * 0.001 * 48000)));
}

TEST(CompEngine, InvalidSampleRateFallsBackTo48k)
{
    Defaults d;
    for (double fs :
         {0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        CompEngine engine = MakeEngine(fs, d.n);
        // The replacement is stored in the engine, and the coefficients below must be derived from
        // it too.
        EXPECT_EQ(engine.sampleRate, 48000.0);
        EXPECT_DOUBLE_EQ(engine.attackCoef, std::exp(-1.0 / (10 * 0.001 * 48000)));
        ExpectHighPass(engine.hpf[0], 48000, 20);
    }
}

TEST(CompEngine, RecoversFromNonFiniteInput)
{
    Defaults d;
    CompEngine engine = MakeEngine(48000, d.n);
    std::vector<double> l = Alternating(512, 0.5), r = l;
    // In a recursive filter or gain smoother a single NaN would otherwise stay for good. After 200
    // normal blocks the usual settled values must be back.
    l[10] = std::numeric_limits<double>::quiet_NaN();
    r[20] = std::numeric_limits<double>::infinity();
    Render(engine, l, r);
    for (int b = 0; b < 200; ++b) {
        l = Alternating(512, 0.5);
        r = l;
        Render(engine, l, r);
    }
    EXPECT_NEAR(engine.blockReductionDb, 8.985, 1e-3);
    EXPECT_NEAR(std::fabs(l[511]), 0.1777, 1e-4);
}

}  // namespace
}  // namespace qelmar::compressor

namespace qelmar::compressor {
namespace {

TEST(CompEngine, FastMathMatchesLibm)
{
    double worstLog = 0, worstExp = 0;
    for (double x = 1e-9; x < 1e12; x *= 1.0007) {
        const double ref = std::log(x);
        // Close to x = 1 the logarithm nears 0 and a relative error loses its meaning, so the next
        // loop covers that region with an absolute tolerance.
        if (std::fabs(ref) > 1e-3)
            worstLog = std::max(worstLog, std::fabs(fastmath::Log(x) - ref) / std::fabs(ref));
    }
    for (double x = 0.99; x < 1.01; x += 1e-5)
        ASSERT_NEAR(fastmath::Log(x), std::log(x), 1e-16) << x;
    // At -708 the exponential is still just a normal double; the check at -800 below expects a
    // plain 0.
    for (double y = -708; y <= 5; y += 0.0037)
        worstExp = std::max(worstExp, std::fabs(fastmath::Exp(y) - std::exp(y)) / std::exp(y));
    EXPECT_LT(worstLog, 1e-15);
    EXPECT_LT(worstExp, 1e-15);
    EXPECT_EQ(fastmath::Exp(0.0), 1.0);
    EXPECT_EQ(fastmath::Exp(-800.0), 0.0);
    EXPECT_EQ(fastmath::Log(1.0), 0.0);
}

// The gain every kernel build settles on for a steady level is the static curve the
// editor draws, across the knee and beyond it.
TEST(CompEngine, SettledGainFollowsTheDrawnCurve)
{
    const CompKernelKind original = CompActiveKernel();
    struct Setting {
        double t, w, r;
    };
    const Setting settings[] = {{-30, 6, 4}, {-30, 24, 100}, {-40, 12, 2}, {-30, 0, 4}};
    for (CompKernelKind kind : {CompKernelKind::Portable, CompKernelKind::Avx2, CompKernelKind::Avx512}) {
        if (!CompSelectKernel(kind))
            continue;
        for (const Setting& s : settings) {
            Defaults d;
            d.n[kCompThreshold] = (s.t + 60) / 60;
            d.n[kCompKnee] = s.w / 24;
            d.n[kCompRatio] = std::log(s.r) / std::log(100.0);
            d.n[kCompAttack] = 0;  // fast settling
            d.n[kCompRelease] = 0;
            d.n[kCompScHpf] = 1;  // the filter's transient dies out quickly; Nyquist passes at unity
            const CompEngine base = MakeEngine(48000, d.n);
            const double span = s.w > 0 ? s.w : 8;  // the levels visited
            for (double over = -1.25 * span; over <= 1.5 * span + 1e-9; over += span / 8) {
                SCOPED_TRACE(testing::Message() << "kernel " << static_cast<int>(kind) << ", knee " << s.w << ", ratio "
                                                << s.r << ", level " << over << " dB over");
                CompEngine engine = base;
                const double amp = std::pow(10.0, (base.thresholdDb + over) / 20);
                const double x = 20 * std::log10(amp);
                std::vector<double> l, r;
                for (int b = 0; b < 2; ++b) {
                    l = Alternating(4096, amp);
                    r = l;
                    Render(engine, l, r, 1);
                }
                EXPECT_NEAR(x + engine.gainDb[0], CompStaticCurveDb(x, base.thresholdDb, base.kneeDb, base.ratio),
                            1e-9);
            }
        }
    }
    CompSelectKernel(original);
}

// Every kernel build gives the same bits for the same input.
TEST(CompEngine, KernelsAgree)
{
    const CompKernelKind original = CompActiveKernel();
    // A successful call already switches the kernel, which is why the active one is saved first.
    if (!CompSelectKernel(CompKernelKind::Avx2))
        GTEST_SKIP() << "no second kernel on this processor";
    struct Setting {
        int channels;
        double link, knee, ratio, mix;
    };
    const Setting settings[] = {
        {2, 1.0, 0.25, 0.30103, 1.0},
        {2, 0.0, 0.0, 1.0, 0.6},
        {2, 0.37, 0.5, 0.7, 1.0},
        {1, 1.0, 0.25, 0.5, 0.8},
    };
    const CompKernelKind kinds[] = {CompKernelKind::Portable, CompKernelKind::Avx2, CompKernelKind::Avx512};
    for (const Setting& s : settings) {
        std::vector<double> out[3][2];
        CompEngine after[3];
        int built = 0;
        for (CompKernelKind kind : kinds) {
            if (!CompSelectKernel(kind))
                continue;
            // Kernels this processor cannot run are skipped, so k counts only those that ran, and
            // slot 0 is the reference for the others.
            const int k = built++;
            Defaults d;
            d.n[kCompStereoLink] = s.link;
            d.n[kCompKnee] = s.knee;
            d.n[kCompRatio] = s.ratio;
            d.n[kCompMix] = s.mix;
            d.n[kCompMakeup] = 0.2;
            CompEngine engine = MakeEngine(44100, d.n);
            // 3001 is odd, so a kernel that works on groups of 2, 4 or 8 samples has a remainder
            // to handle.
            std::vector<double> l(3001), r(3001);
            for (size_t i = 0; i < l.size(); ++i) {
                l[i] = 0.9 * std::sin(0.013 * i) * std::sin(0.0007 * i);
                r[i] = 0.4 * std::cos(0.021 * i);
            }
            // Each pass processes the output of the one before, so a small difference between
            // kernels can carry on into later passes.
            for (int b = 0; b < 3; ++b)
                Render(engine, l, r, s.channels);
            out[k][0] = l;
            out[k][1] = r;
            after[k] = engine;
        }
        for (int k = 1; k < built; ++k) {
            for (int j = 0; j < 2; ++j)
                ASSERT_EQ(std::memcmp(out[0][j].data(), out[k][j].data(), out[0][j].size() * 8), 0)
                    << s.link << " " << j << " kernel " << k;
            EXPECT_EQ(std::memcmp(&after[0].gainDb, &after[k].gainDb, sizeof after[0].gainDb), 0);
            EXPECT_EQ(after[0].blockReductionDb, after[k].blockReductionDb);
        }
    }
    CompSelectKernel(original);
}

}  // namespace
}  // namespace qelmar::compressor
