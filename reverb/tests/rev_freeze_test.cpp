// Freeze: a frozen tail holds its spectrum, keeps new input out, and lets go without a click.
#include "reverb/tests/rev_test_util.h"
#include "framework/dsp_math.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace qelmar::reverb {
namespace {

using test::Prepare;

test::Values WithPlain(const std::vector<std::pair<int, double>>& plain)
{
    test::Values v = test::Defaults();
    for (const auto& p : plain)
        v[p.first] = RevPlainToNormalized(p.first, p.second);
    return v;
}

constexpr double kOctaves[7] = {125.0, 250.0, 500.0, 1000.0, 2000.0, 4000.0, 8000.0};

// Mean-square level in dB of one octave band (two cascaded band-pass sections of one octave
// bandwidth around fc) over [from, to) samples of x.
double OctaveLevelDb(const std::vector<float>& x, double sr, double fc, int from, int to)
{
    const double w = 2.0 * kPi * fc / sr;
    const double alpha = std::sin(w) * std::sinh(std::log(2.0) / 2.0 * 1.0 * w / std::sin(w));
    const double a0 = 1.0 + alpha;
    const double b0 = alpha / a0, b2 = -alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    double z[2][2] = {};
    double sum = 0.0;
    for (int i = 0; i < to; ++i) {
        double v = x[i];
        for (auto& s : z) {
            const double y = b0 * v + s[0];
            s[0] = -a1 * y + s[1];
            s[1] = b2 * v - a2 * y;
            v = y;
        }
        if (i >= from)
            sum += v * v;
    }
    return 10.0 * std::log10(sum / (to - from) + 1e-30);
}

// Largest |x[i] - x[i - 1]| for i in [from, to).
double LargestStep(const std::vector<float>& x, int from, int to)
{
    double m = 0.0;
    for (int i = std::max(from, 1); i < to; ++i)
        m = std::max(m, std::fabs(double(x[i]) - double(x[i - 1])));
    return m;
}

struct FreezeRun {
    std::vector<float> left, right;
    int freezeAt = 0, releaseAt = 0;
};

// Three low tones: a tail whose own steps from sample to sample are small, so that a click shows.
std::vector<float> Tones(int n, double sr, double phase)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double t = i / sr;
        out[i] = static_cast<float>(0.2 * (std::sin(2 * kPi * 110 * t + phase) + std::sin(2 * kPi * 220 * t) +
                                           std::sin(2 * kPi * 330 * t + 2 * phase)));
    }
    return out;
}

// Noise builds a tail for `build` seconds; freeze for `hold` seconds while the noise goes on
// (only the wet signal is heard); then release, with the input silent, for `after` seconds.
// With `silentFrom` >= 0 the input is silent from that sample on; with `tones` it is Tones.
FreezeRun RenderFreeze(test::Values v, double sr, int block, double build, double hold, double after,
                       int silentFrom = -1, bool tones = false)
{
    v[kRevMix] = RevPlainToNormalized(kRevMix, 100.0);
    v[kRevEarly] = RevPlainToNormalized(kRevEarly, 0.0);
    ReverbEngine e;
    Prepare(e, v, sr);
    FreezeRun run;
    run.freezeAt = static_cast<int>(build * sr);
    run.releaseAt = run.freezeAt + static_cast<int>(hold * sr);
    const int n = run.releaseAt + static_cast<int>(after * sr);
    run.left = tones ? Tones(n, sr, 0.0) : test::Noise(n, 0.5, 11);
    run.right = tones ? Tones(n, sr, 1.0) : test::Noise(n, 0.5, 12);
    const int silent = silentFrom >= 0 ? std::min(silentFrom, run.releaseAt) : run.releaseAt;
    std::fill(run.left.begin() + silent, run.left.end(), 0.0f);
    std::fill(run.right.begin() + silent, run.right.end(), 0.0f);
    for (int start = 0; start < n; start += block) {
        if (start == run.freezeAt || start == run.releaseAt) {
            e.settings.freeze = start == run.freezeAt;
            e.updateCoefficients();
        }
        float* buffers[2] = {run.left.data() + start, run.right.data() + start};
        e.render(buffers, 2, std::min(block, n - start));
    }
    return run;
}

struct FreezeCase {
    const char* name;
    std::vector<std::pair<int, double>> plain;
    double sampleRate;
};

std::vector<FreezeCase> Cases()
{
    std::vector<std::pair<int, double>> decayEq = {
        {kRevDecayEqFirst + kRevBandOn, 1.0},       {kRevDecayEqFirst + kRevBandGain, -80.0},
        {kRevDecayEqFirst + kRevBandFreq, 3000.0},  {kRevDecayEqFirst + 5 + kRevBandOn, 1.0},
        {kRevDecayEqFirst + 5 + kRevBandType, 1.0}, {kRevDecayEqFirst + 5 + kRevBandGain, 60.0}};
    return {
        {"defaults", {}, 48000.0},
        {"darkShortSmallRoom",
         {{kRevSize, 1.0},
          {kRevRoomModel, 0.0},
          {kRevSpace, 0.0},
          {kRevRt60, 0.3},
          {kRevDamping, 1000.0},
          {kRevBrightness, 0.0}},
         44100.0},
        {"modulationMaxVintage", {{kRevModDepth, 1.0}, {kRevCharacter, 100.0}, {kRevStyle, 1.0}}, 96000.0},
        {"decayEq", decayEq, 48000.0},
    };
}

// Block boundaries must fall on the freeze and release times for the stated timings.
constexpr int kBlock = 100;

TEST(RevFreeze, FrozenTailHoldsEveryOctaveBandForTenSeconds)
{
    for (const FreezeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const double sr = c.sampleRate;
        const FreezeRun run = RenderFreeze(WithPlain(c.plain), sr, kBlock, 1.0, 11.5, 0.0);
        const int second = static_cast<int>(sr);
        const int a = run.freezeAt + second / 2, b = a + 10 * second;
        for (double fc : kOctaves) {
            for (const std::vector<float>* x : {&run.left, &run.right}) {
                const double first = OctaveLevelDb(*x, sr, fc, a, a + second);
                const double last = OctaveLevelDb(*x, sr, fc, b, b + second);
                EXPECT_NEAR(last, first, 1.0) << fc << " Hz";
            }
        }
    }
}

// Once the glide into freeze is over, what comes in never reaches the tail: loud noise and
// silence from then on give the same bits.
TEST(RevFreeze, InputStaysOutOfTheFrozenTail)
{
    for (const FreezeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const double sr = c.sampleRate;
        const int glideEnd = static_cast<int>(1.0 * sr) + static_cast<int>(0.02 * sr) + 1;
        const FreezeRun loud = RenderFreeze(WithPlain(c.plain), sr, kBlock, 1.0, 1.0, 0.0);
        const FreezeRun quiet = RenderFreeze(WithPlain(c.plain), sr, kBlock, 1.0, 1.0, 0.0, glideEnd);
        ASSERT_EQ(loud.left.size(), quiet.left.size());
        int differ = -1;
        for (size_t i = glideEnd; i < loud.left.size() && differ < 0; ++i)
            if (loud.left[i] != quiet.left[i] || loud.right[i] != quiet.right[i])
                differ = static_cast<int>(i);
        EXPECT_EQ(differ, -1);
    }
}

// Freeze on and off: neither the hold nor the release steps beyond what the tail itself does,
// and after the release the tail falls at the set decay, as one that was never frozen.
TEST(RevFreeze, ReleaseReturnsToTheSetDecayWithoutAClick)
{
    for (const FreezeCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const double sr = c.sampleRate;
        const int ms = static_cast<int>(0.001 * sr);
        const FreezeRun tones = RenderFreeze(WithPlain(c.plain), sr, kBlock, 1.0, 2.0, 0.5, -1, true);
        for (const std::vector<float>* x : {&tones.left, &tones.right}) {
            // The tail's own steps: live before the freeze, frozen once settled.
            const double liveStep = LargestStep(*x, tones.freezeAt - 500 * ms, tones.freezeAt);
            const double frozenStep = LargestStep(*x, tones.freezeAt + 500 * ms, tones.releaseAt);
            const double holdStep = LargestStep(*x, tones.freezeAt, tones.freezeAt + 100 * ms);
            const double releaseStep = LargestStep(*x, tones.releaseAt, tones.releaseAt + 100 * ms);
            EXPECT_LE(holdStep, std::max(frozenStep, liveStep));
            EXPECT_LE(releaseStep, frozenStep);
        }

        const FreezeRun run = RenderFreeze(WithPlain(c.plain), sr, kBlock, 1.0, 2.0, 1.5);

        // The same input, never frozen, silent from the same moment on.
        test::Values v = WithPlain(c.plain);
        v[kRevMix] = RevPlainToNormalized(kRevMix, 100.0);
        v[kRevEarly] = RevPlainToNormalized(kRevEarly, 0.0);
        ReverbEngine ref;
        Prepare(ref, v, sr);
        std::vector<float> l = test::Noise(static_cast<int>(run.left.size()), 0.5, 11);
        std::vector<float> r = test::Noise(static_cast<int>(run.left.size()), 0.5, 12);
        std::fill(l.begin() + run.releaseAt, l.end(), 0.0f);
        std::fill(r.begin() + run.releaseAt, r.end(), 0.0f);
        test::Render(ref, l, r, kBlock);

        // The fall of the 500 Hz band from 100..300 ms to 500..700 ms after the release.
        auto fall = [&](const std::vector<float>& x) {
            return OctaveLevelDb(x, sr, 500.0, run.releaseAt + 100 * ms, run.releaseAt + 300 * ms) -
                   OctaveLevelDb(x, sr, 500.0, run.releaseAt + 500 * ms, run.releaseAt + 700 * ms);
        };
        const double expected = fall(l);
        EXPECT_GT(expected, 3.0);
        EXPECT_NEAR(fall(run.left), expected, 0.15 * expected + 1.0);
    }
}

// The frozen network and its glides in every instruction-set variant: the AVX variant gives the
// portable bits, the fused ones (AVX2, AVX-512) stay within 1e-6 of full scale.
TEST(RevFreeze, EveryInstructionSetAgreesWithThePortableRender)
{
    const test::Values v = WithPlain(Cases().back().plain);
    const int n = 24000;
    std::vector<float> want;
    for (int variant = 0; variant <= 3; ++variant) {
        ReverbEngine e;
        Prepare(e, v, 48000.0);
        std::vector<float> l = test::Noise(n, 0.5, 21), r = test::Noise(n, 0.5, 22);
        for (int start = 0; start < n; start += 300) {
            // On at 0.1 s, off at 0.3 s, on again halfway through the release glide.
            if (start == 4800 || start == 14400 || start == 14700) {
                e.settings.freeze = start != 14400;
                e.updateCoefficients();
            }
            float* buffers[2] = {l.data() + start, r.data() + start};
            e.renderVariant(variant, buffers, 2, 300);
        }
        l.insert(l.end(), r.begin(), r.end());
        if (variant == 0) {
            want = l;
            continue;
        }
        if (variant == 1) {
            EXPECT_TRUE(l == want) << "variant " << variant;
        }
        double worst = 0.0;
        for (size_t i = 0; i < l.size(); ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(l[i]) - want[i]));
        EXPECT_LE(worst, 1e-6) << "variant " << variant;
    }
}

}  // namespace
}  // namespace qelmar::reverb
