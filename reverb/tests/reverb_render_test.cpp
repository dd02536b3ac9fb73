#include "framework/dsp_math.h"
#include "reverb/tests/rev_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace qelmar::reverb {
namespace {

using test::Defaults;
using test::Prepare;
using test::WithPlain;

int FirstNonZero(const std::vector<float>& v)
{
    for (size_t i = 0; i < v.size(); ++i)
        if (v[i] != 0.0f)
            return static_cast<int>(i);
    return -1;
}

TEST(ReverbRender, SilenceAfterResetStaysSilent)
{
    ReverbEngine e;
    Prepare(e, Defaults(), 48000.0);
    std::vector<float> l = test::Noise(4000, 0.8, 3), r = test::Noise(4000, 0.8, 4);
    test::Render(e, l, r, 512);
    e.reset();
    // The energy follower and peaks survive reset; start from a fresh engine for the meters.
    ReverbEngine fresh;
    Prepare(fresh, Defaults(), 48000.0);
    for (ReverbEngine* eng : {&e, &fresh}) {
        std::vector<float> zl(2048, 0.0f), zr(2048, 0.0f);
        test::Render(*eng, zl, zr, 512);
        EXPECT_EQ(FirstNonZero(zl), -1);
        EXPECT_EQ(FirstNonZero(zr), -1);
    }
    EXPECT_DOUBLE_EQ(fresh.inputLevelDb(), -180.0);
    EXPECT_DOUBLE_EQ(fresh.outputLevelDb(), -180.0);
    EXPECT_DOUBLE_EQ(fresh.tailDb(), -200.0);
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(fresh.spectrum()[i], 0.0f);
}

TEST(ReverbRender, NoSamplesStillTakesTheTailLevel)
{
    ReverbEngine e;
    Prepare(e, Defaults(), 48000.0);
    EXPECT_EQ(e.tailDb(), -120.0);  // a new engine's value
    float* buffers[2] = {nullptr, nullptr};
    e.render(buffers, 2, 0);
    EXPECT_DOUBLE_EQ(e.tailDb(), -200.0);
}

TEST(ReverbRender, MixZeroIsBitExact)
{
    ReverbEngine e;
    Prepare(e, WithPlain({{kRevMix, 0.0}, {kRevDucking, 50.0}}), 48000.0);
    const std::vector<float> inL = test::Noise(5000, 1.5, 11), inR = test::Noise(5000, 0.7, 12);
    std::vector<float> l = inL, r = inR;
    test::Render(e, l, r, 333);
    EXPECT_EQ(l, inL);
    EXPECT_EQ(r, inR);
    EXPECT_GT(e.tailEnergy(), 0.0);  // the wet path still ran
}

TEST(ReverbRender, FirstWetSampleOfAnImpulse)
{
    struct Case {
        double predelayMs, distancePct;
        int left, right;
    };
    const Case cases[] = {
        {0.0, 0.0, 337, 529},  // 1 + 7 ms, 1 + 11 ms at 48 kHz
        {10.0, 0.0, 480 + 336, 480 + 528},
        {0.0, 100.0, 1 + 873, 1 + 1372},  // taps scaled by 2.6
    };
    for (const Case& c : cases) {
        ReverbEngine e;
        Prepare(e, WithPlain({{kRevMix, 100.0}, {kRevPredelay, c.predelayMs}, {kRevDistance, c.distancePct}}), 48000.0);
        std::vector<float> l(3000, 0.0f), r(3000, 0.0f);
        l[0] = r[0] = 1.0f;
        test::Render(e, l, r, 256);
        EXPECT_EQ(FirstNonZero(l), c.left) << c.predelayMs << " " << c.distancePct;
        EXPECT_EQ(FirstNonZero(r), c.right) << c.predelayMs << " " << c.distancePct;
    }
}

// Wet-only impulse response (left and right) of seconds length at 48 kHz.
std::vector<std::vector<double>> ImpulseResponse(test::Values v, double seconds)
{
    v[kRevMix] = 1.0;
    ReverbEngine e;
    Prepare(e, v, 48000.0);
    const int n = static_cast<int>(seconds * 48000.0);
    std::vector<float> l(static_cast<size_t>(n), 0.0f), r(static_cast<size_t>(n), 0.0f);
    l[0] = r[0] = 0.25f;  // small enough to stay clear of the soft clipper
    test::Render(e, l, r, 512);
    return {std::vector<double>(l.begin(), l.end()), std::vector<double>(r.begin(), r.end())};
}

// An octave-wide band-pass (0 dB at fc) over one channel.
std::vector<double> OctaveBand(const std::vector<double>& x, double fc)
{
    const double w = kTwoPi * fc / 48000.0, alpha = std::sin(w) / (2.0 * 1.414);
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y(x.size());
    double z1 = 0.0, z2 = 0.0;
    for (size_t i = 0; i < x.size(); ++i) {
        const double o = b0 * x[i] + z1;
        z1 = -a1 * o + z2;
        z2 = b2 * x[i] - a2 * o;
        y[i] = o;
    }
    return y;
}

// Decay time from the -5 to -25 dB stretch of the Schroeder backward integral of both
// channels' energy (least-squares line, extrapolated to 60 dB).
double T20(const std::vector<double>& l, const std::vector<double>& r)
{
    std::vector<double> edc(l.size());
    double sum = 0.0;
    for (size_t i = l.size(); i-- > 0;) {
        sum += l[i] * l[i] + r[i] * r[i];
        edc[i] = sum;
    }
    double n = 0.0, st = 0.0, sd = 0.0, stt = 0.0, std_ = 0.0;
    for (size_t i = 0; i < edc.size(); ++i) {
        const double db = 10.0 * std::log10(edc[i] / edc[0] + 1e-300);
        if (db > -5.0 || db < -25.0)
            continue;
        const double t = i / 48000.0;
        n += 1.0;
        st += t;
        sd += db;
        stt += t * t;
        std_ += t * db;
    }
    const double slope = (n * std_ - st * sd) / (n * stt - st * st);
    return -60.0 / slope;
}

// What a listener hears: the decay time of an impulse is the one the Decay parameter shows.
TEST(ReverbRender, BroadbandDecayTimeIsTheDecayParameter)
{
    for (double rt : {0.5, 1.0, 2.5, 6.0}) {
        const auto ir = ImpulseResponse(WithPlain({{kRevRt60, rt}}), rt + 0.3);
        EXPECT_NEAR(T20(ir[0], ir[1]), rt, 0.06 * rt) << rt;
    }
}

// A low shelf of the decay EQ 6 dB up (48 %) doubles the decay of the low bands, 12 dB up
// (100 %) quadruples it, measured in octave bands against the same band without the EQ.
TEST(ReverbRender, DecayEqScalesTheDecayOfItsBands)
{
    const test::Values plain = WithPlain({{kRevRt60, 1.0}});
    const auto reference = ImpulseResponse(plain, 3.0);
    const int band = kRevDecayEqFirst;
    for (const auto& [gainPct, factor] : {std::pair{48.0, 2.0}, std::pair{100.0, 4.0}}) {
        test::Values v = plain;
        v[band + kRevBandOn] = 1.0;
        v[band + kRevBandType] = RevPlainToNormalized(band + kRevBandType, 1.0);
        v[band + kRevBandFreq] = RevPlainToNormalized(band + kRevBandFreq, 1500.0);
        v[band + kRevBandGain] = RevPlainToNormalized(band + kRevBandGain, gainPct);
        v[band + kRevBandQ] = RevPlainToNormalized(band + kRevBandQ, 0.7);
        const auto ir = ImpulseResponse(v, 1.0 * factor + 1.5);
        for (double fc : {63.0, 125.0, 250.0}) {
            const double t = T20(OctaveBand(ir[0], fc), OctaveBand(ir[1], fc));
            const double t0 = T20(OctaveBand(reference[0], fc), OctaveBand(reference[1], fc));
            EXPECT_NEAR(t / t0, factor, 0.08 * factor) << gainPct << " % at " << fc << " Hz";
        }
    }
}

TEST(ReverbRender, SoftClipper)
{
    const double h = 0.997 - 0.9;
    EXPECT_EQ(h, 0.09699999999999998);
    EXPECT_DOUBLE_EQ(RevSoftClip(2.0), 0.9 + h * std::tanh(1.1 / h));
    EXPECT_NEAR(RevSoftClip(2.0), 0.997, 1e-6);
    EXPECT_DOUBLE_EQ(RevSoftClip(-2.0), -RevSoftClip(2.0));
    for (double v : {0.9, -0.9, 0.5, -0.3, 0.0})
        EXPECT_EQ(RevSoftClip(v), v);
    EXPECT_GT(RevSoftClip(0.95), 0.9);
    EXPECT_LT(RevSoftClip(0.95), 0.95);
    EXPECT_LT(RevSoftClip(1e9), 0.997 + 1e-12);

    // A loud input never leaves the clipper's range with the wet signal alone.
    ReverbEngine e;
    Prepare(e, WithPlain({{kRevMix, 100.0}, {kRevEarly, 100.0}, {kRevPredelay, 0.0}}), 48000.0);
    std::vector<float> l = test::Noise(20000, 20.0, 5), r = test::Noise(20000, 20.0, 6);
    test::Render(e, l, r, 512);
    float peak = 0.0f;
    for (size_t i = 0; i < l.size(); ++i)
        peak = std::max(peak, std::max(std::fabs(l[i]), std::fabs(r[i])));
    EXPECT_GT(peak, 0.9f);
    EXPECT_LE(peak, 0.997f);
}

TEST(ReverbRender, WidthZeroIsMono)
{
    ReverbEngine e;
    Prepare(e, WithPlain({{kRevMix, 100.0}, {kRevWidth, 0.0}}), 48000.0);
    std::vector<float> l = test::Noise(6000, 0.4, 21), r = test::Noise(6000, 0.4, 22);
    test::Render(e, l, r, 512);
    EXPECT_EQ(l, r);
    EXPECT_NE(FirstNonZero(l), -1);
}

TEST(ReverbRender, OneChannelLeavesTheRightBufferAndCountsOutR)
{
    const std::vector<float> in = test::Noise(4000, 0.5, 31);
    ReverbEngine mono, stereo;
    Prepare(mono, Defaults(), 48000.0);
    Prepare(stereo, Defaults(), 48000.0);
    std::vector<float> ml = in, mr(4000, 123.0f), sl = in, sr = in;
    float* mb[2] = {ml.data(), mr.data()};
    float* sb[2] = {sl.data(), sr.data()};
    mono.render(mb, 1, 4000);
    stereo.render(sb, 2, 4000);
    EXPECT_EQ(ml, sl);
    EXPECT_EQ(mr, std::vector<float>(4000, 123.0f));
    EXPECT_EQ(mono.tailEnergy(), stereo.tailEnergy());
    EXPECT_NE(sl, sr);  // outR differs from outL, so the shared energy includes it
}

TEST(ReverbRender, BlockSizeDoesNotChangeAnyResult)
{
    test::Values v = WithPlain({{kRevDucking, 40.0}, {kRevPostEqFirst + kRevBandGain, 6.0}});
    v[kRevAutoGateOn] = 1.0;
    v[kRevPostEqFirst + kRevBandOn] = 1.0;
    v[kRevDecayEqFirst + 5 * 3 + kRevBandOn] = 1.0;
    const std::vector<float> inL = test::Noise(7000, 0.6, 41), inR = test::Noise(7000, 0.6, 42);
    ReverbEngine a, b;
    Prepare(a, v, 44100.0);
    Prepare(b, v, 44100.0);
    std::vector<float> al = inL, ar = inR, bl = inL, br = inR;
    test::Render(a, al, ar, 7000);
    test::Render(b, bl, br, 1);  // per-sample meters and spectrum as the render loop defines them
    EXPECT_EQ(al, bl);
    EXPECT_EQ(ar, br);
    EXPECT_EQ(a.inputLevelDb(), b.inputLevelDb());
    EXPECT_EQ(a.outputLevelDb(), b.outputLevelDb());
    EXPECT_EQ(a.tailDb(), b.tailDb());
    for (int i = 0; i < 128; ++i)
        EXPECT_EQ(a.spectrum()[i], b.spectrum()[i]) << i;
}

TEST(ReverbRender, AnalyserPeaksAtTheToneBand)
{
    ReverbEngine e;
    Prepare(e, WithPlain({{kRevMix, 100.0}, {kRevEarly, 100.0}, {kRevRt60, 0.2}}), 48000.0);
    std::vector<float> l(24000), r(24000);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = static_cast<float>(0.3 * std::sin(2 * 3.14159265358979 * 1000.0 * i / 48000.0));
    test::Render(e, l, r, 512);
    int best = 0;
    for (int i = 1; i < 128; ++i)
        if (e.spectrum()[i] > e.spectrum()[best])
            best = i;
    // Band i is centred at 30 * 600^(i / 127) Hz; 1 kHz lies between bands 69 and 70.
    EXPECT_GE(best, 68);
    EXPECT_LE(best, 71);
    EXPECT_GT(e.spectrum()[best], 0.5f);
    EXPECT_LT(e.spectrum()[5], e.spectrum()[best]);
}

TEST(ReverbRender, DuckingFollowsTheDryInput)
{
    ReverbEngine e;
    Prepare(e, WithPlain({{kRevDucking, 100.0}}), 48000.0);
    std::vector<float> l(1, 0.3f), r(1, 0.3f);
    test::Render(e, l, r, 1);
    EXPECT_EQ(e.duckGain(), 0.0);  // target 0 taken at once
    const double release = std::exp(-1.0 / (0.12 * 48000.0));
    double env = e.duckEnv(), gain = e.duckGain();
    for (int i = 0; i < 3000; ++i) {  // the envelope falls below 0.25 after about 1050 samples
        std::vector<float> zl(1, 0.0f), zr(1, 0.0f);
        test::Render(e, zl, zr, 1);
        env = release * env;
        const double target = 1.0 - std::min(env / 0.25, 1.0);
        gain = target < gain ? target : 0.9995 * gain + 0.0005 * target;
        // Within rounding (the widest render fuses multiply-adds).
        ASSERT_NEAR(e.duckEnv(), env, 1e-12);
        ASSERT_NEAR(e.duckGain(), gain, 1e-12);
    }
    EXPECT_GT(e.duckGain(), 0.0);
}

TEST(ReverbRender, AutoGateHoldsThenCloses)
{
    test::Values v = WithPlain({{kRevGateHold, 20.0}});
    v[kRevAutoGateOn] = 1.0;
    ReverbEngine e;
    Prepare(e, v, 48000.0);
    std::vector<float> one(1, 0.5f), oneR(1, 0.5f);
    test::Render(e, one, oneR, 1);
    EXPECT_EQ(e.gateHold(), 960);
    // The envelope (20 ms release) keeps the hold at 960 while it is above 0.004 ...
    const double envRelease = std::exp(-1.0 / (0.02 * 48000.0));
    const int above = static_cast<int>(std::floor(std::log(0.004 / 0.5) / std::log(envRelease)));
    auto step = [&] {
        std::vector<float> zl(1, 0.0f), zr(1, 0.0f);
        test::Render(e, zl, zr, 1);
    };
    for (int i = 0; i < above - 1; ++i) {
        step();
        ASSERT_EQ(e.gateHold(), 960) << i;
    }
    while (e.gateHold() == 960)
        step();
    // ... then counts it down with the gate opening further.
    for (int expected = 959; expected > 0; --expected) {
        ASSERT_EQ(e.gateHold(), expected);
        const double g = e.gateGain();
        step();
        EXPECT_GE(e.gateGain(), g);
    }
    EXPECT_GT(e.gateGain(), 0.99);
    const double close = std::exp(-1.0 / (0.06 * 48000.0));
    for (int i = 0; i < 50; ++i) {
        const double before = e.gateGain();
        step();
        EXPECT_DOUBLE_EQ(e.gateGain(), before * close);
    }
    // A sample above the threshold restarts the hold and opens by 2 % of the distance.
    const double before = e.gateGain();
    test::Render(e, one, oneR, 1);
    EXPECT_EQ(e.gateHold(), 960);
    EXPECT_DOUBLE_EQ(e.gateGain(), before + 0.02 * (1.0 - before));
}

TEST(ReverbRender, FreezeKeepsNewInputOutOfTheLines)
{
    test::Values v = WithPlain({{kRevMix, 100.0}, {kRevEarly, 0.0}, {kRevPredelay, 0.0}});
    v[kRevFreeze] = 1.0;
    ReverbEngine e;
    Prepare(e, v, 48000.0);
    std::vector<float> l = test::Noise(20000, 0.8, 51), r = test::Noise(20000, 0.8, 52);
    test::Render(e, l, r, 512);
    EXPECT_EQ(FirstNonZero(l), -1);  // no early level, nothing enters the frozen lines
    EXPECT_EQ(FirstNonZero(r), -1);
}

}  // namespace
}  // namespace qelmar::reverb
