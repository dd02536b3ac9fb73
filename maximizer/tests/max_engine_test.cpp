/*
 * These tests drive the loudness meter and the maximizer engine on synthetic stereo material and
 * compare the results with published coefficients, closed-form formulas or a second run. Most
 * engine tests build a configured engine, generate a programme and push it through in place block
 * by block, so the input is copied first wherever the expected output depends on it. Output is
 * then read one latency later than the input that caused it. Exact comparisons are used where the
 * arithmetic order must match to the last bit, and tolerances where a formula only approximates
 * the engine's steps.
 */
#include "maximizer/max_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace qelmar::maximizer {
namespace {

const double kPi = std::acos(-1.0);

using Channels = std::vector<std::vector<double>>;

// Programme material with different tones in each channel, so there is both mid and side content.
// The weights 0.5, 0.3 and 0.2 add up to 1 and the envelope swings between 0.2 and 1.0 twice a
// second, so no sample exceeds level in magnitude. Each frame draws one noise value for the left
// channel and then one for the right; changing that order changes the signal for a given seed.
Channels Music(double fs, double seconds, double level, uint32_t seed = 3)
{
    const int n = static_cast<int>(seconds * fs);
    Channels x(2, std::vector<double>(n));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < n; ++i) {
        const double t = i / fs;
        const double env = 0.6 + 0.4 * std::sin(2 * kPi * 2 * t);
        x[0][i] = level * env * (0.5 * std::sin(2 * kPi * 80 * t) + 0.3 * std::sin(2 * kPi * 1250 * t) + 0.2 * u(rng));
        x[1][i] =
            level * env * (0.5 * std::sin(2 * kPi * 82 * t + 1) + 0.3 * std::sin(2 * kPi * 3100 * t) + 0.2 * u(rng));
    }
    return x;
}

// Engine with the settings the processor derives, at fs.
MaxEngine Engine(double fs, double gainDb, double character, double width = 1.0, double ceilingDb = -1.0)
{
    MaxEngine e;
    e.prepare(fs);
    e.gainLin = std::pow(10.0, gainDb / 20.0);
    e.character = character;
    e.drive = 1.0 + 3.0 * character;
    e.width = width;
    e.ceilingDb = ceilingDb;
    for (PeakLimiter* l : {&e.limiter, &e.referenceLimiter}) {
        l->ceilingDb = ceilingDb;
        l->releaseCoef = LimiterReleaseCoef(fs, 100.0);
    }
    return e;
}

// Processes x in place. The last block is shortened to what remains: 24000 samples in blocks of
// 256 give 93 full blocks and one of 192. Both channel pointers are passed even when channels is
// 1.
void RunEngine(MaxEngine& e, Channels& x, int block, int channels = 2)
{
    const int n = static_cast<int>(x[0].size());
    for (int off = 0; off < n; off += block) {
        double* p[2] = {x[0].data() + off, x[1].data() + off};
        e.processBlock(p, channels, std::min(block, n - off));
    }
}

TEST(LoudnessMeter, KWeightingAt48kAsPublished)
{
    LoudnessMeter m;
    m.prepare(48000);
    EXPECT_NEAR(m.shelfB0, 1.53512485958697, 1e-11);
    EXPECT_NEAR(m.shelfB1, -2.69169618940638, 1e-11);
    EXPECT_NEAR(m.shelfB2, 1.19839281085285, 1e-11);
    EXPECT_NEAR(m.shelfA1, -1.69065929318241, 1e-11);
    EXPECT_NEAR(m.shelfA2, 0.73248077421585, 1e-11);
    // The published high-pass has unit b0; ours is normalized by a0.
    EXPECT_NEAR(m.hpB1 / m.hpB0, -2.0, 1e-15);
    EXPECT_NEAR(m.hpB2 / m.hpB0, 1.0, 1e-15);
    EXPECT_NEAR(m.hpA1, -1.99004745483398, 1e-11);
    EXPECT_NEAR(m.hpA2, 0.99007225036621, 1e-11);
    // 19200 samples are 400 ms at 48 kHz.
    EXPECT_EQ(m.window, 19200);
}

TEST(LoudnessMeter, FullScaleSineReadsAsPublishedAtAnyRate)
{
    // BS.1770: a 0 dBFS 997 Hz sine reads -3.01 LKFS in one channel, 0 in both. The
    // high-pass here has its numerator divided by a0, which reads about 0.04 dB lower.
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        double mono = 0.0;
        for (int channels : {1, 2}) {
            LoudnessMeter m;
            m.prepare(fs);
            double lufs = 0.0;
            const int n = static_cast<int>(fs);
            for (int i = 0; i < n; ++i) {
                // The reading is taken before this frame is pushed, so the meter holds exactly i
                // frames here: none at first, then two short of half a window.
                if (i == 0 || i == m.window / 2 - 2) {
                    EXPECT_FALSE(m.loudness(lufs));  // not ready before half a window
                }
                const double s = std::sin(2 * kPi * 997 * i / fs);
                m.push(channels, s, s);
            }
            ASSERT_TRUE(m.loudness(lufs));
            // The sine's mean square is 0.5, which is -3.01 dB. Channel powers are summed rather
            // than averaged, so the same sine in both channels gives 1.0, or 0 dB.
            EXPECT_NEAR(lufs, channels == 1 ? -3.01 : 0.0, 0.06) << fs << " " << channels;
            if (channels == 1) {
                mono = lufs;
            } else {
                EXPECT_NEAR(lufs - mono, 10 * std::log10(2.0), 1e-3) << fs;
            }
        }
    }
}

// Filter state and the running mean must carry over between pushBlock calls, here split unevenly
// into 1000 and 2000 frames. The comparison is exact, so the block form has to do its arithmetic
// in the same order as the frame form.
TEST(LoudnessMeter, BlockPushEqualsFramePush)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> a(3000), b(3000);
    for (size_t i = 0; i < a.size(); ++i) {
        a[i] = u(rng);
        b[i] = u(rng);
    }
    for (int channels : {1, 2}) {
        LoudnessMeter one, block;
        one.prepare(44100);
        block.prepare(44100);
        for (size_t i = 0; i < a.size(); ++i)
            one.push(channels, a[i], b[i]);
        block.pushBlock(channels, a.data(), b.data(), 1000);
        block.pushBlock(channels, a.data() + 1000, b.data() + 1000, 2000);
        EXPECT_EQ(one.mean, block.mean) << channels;
        EXPECT_EQ(one.count, block.count);
        EXPECT_EQ(one.hpY1[0], block.hpY1[0]);
        EXPECT_EQ(one.hpY1[1], block.hpY1[1]);
    }
}

// The expected gain is the change in level above the ceiling C (about 0.891), with anything below
// the ceiling counted as 0 dB over. For 1.5 to 1.2 both peaks are over, giving 1.2 / 1.5 = 0.8;
// for 1.5 to 0.7 the second counts as C, giving about 0.594; for 0.5 to 0.4 neither is over and
// the gain is 1. The 1e-9 floor keeps the logarithm finite for the zero case.
TEST(MaxEngine, OverCeilingGainEqualsDbForm)
{
    const double C = std::pow(10.0, -1.0 / 20.0);
    const double cases[][2] = {{0.5, 0.4}, {1.5, 1.2}, {1.5, 0.7}, {0.0, 0.0}, {3.0, 3.0}, {0.95, 0.8}, {2.0, 1e-12}};
    for (const auto& c : cases) {
        const double pre = std::max(0.0, 20 * std::log10(std::max(c[0], 1e-9) / C));
        const double post = std::max(0.0, 20 * std::log10(std::max(c[1], 1e-9) / C));
        EXPECT_NEAR(OverCeilingGain(c[0], c[1], C), std::pow(10.0, (post - pre) / 20.0), 1e-12) << c[0] << " " << c[1];
    }
}

TEST(MaxEngine, CharacterZeroSkipsReferencePathAndKeepsFrozenAutoGain)
{
    MaxEngine e = Engine(48000, 9.0, 0.0, 1.5);
    // The dB and linear forms are separate fields, so both are set to keep them consistent.
    e.autoGainDb = 2.0;
    e.autoGainLin = std::pow(10.0, 2.0 / 20.0);
    Channels x = Music(48000, 0.5, 0.5);

    // Expected: width, gain and the frozen auto gain, then a plain limiter.
    Channels want = x;
    for (size_t i = 0; i < x[0].size(); ++i) {
        const double M = (want[0][i] + want[1][i]) * 0.5, S = (want[0][i] - want[1][i]) * 0.5 * 1.5;
        // The factors are applied in this order because the final comparison is exact; regrouping
        // the products could change the last bit.
        want[0][i] = (M + S) * e.gainLin * e.autoGainLin;
        want[1][i] = (M - S) * e.gainLin * e.autoGainLin;
    }
    // The copy is taken before the engine runs, so it starts with the same settings and an empty
    // history.
    PeakLimiter ref = e.limiter;
    for (size_t off = 0; off < want[0].size(); off += 256) {
        double* p[2] = {want[0].data() + off, want[1].data() + off};
        ref.process(p, 2, static_cast<int32_t>(std::min<size_t>(256, want[0].size() - off)));
    }

    RunEngine(e, x, 256);
    EXPECT_EQ(x, want);
    // Zero counts after 24000 samples show that neither meter, the reference limiter nor the
    // update timer advanced.
    EXPECT_EQ(e.referenceMeter.count, 0);
    EXPECT_EQ(e.outputMeter.count, 0);
    EXPECT_EQ(e.referenceLimiter.sampleIndex, 0);
    EXPECT_EQ(e.updateCounter, 0);
    EXPECT_EQ(e.autoGainDb, 2.0);
}

// The Character stage alone (the main limiter bypassed, so it only delays): on constant
// input the blend (1 - c)·m + c·tanh(m·drive)/drive comes out scaled by the energy
// compensation, which moves from 1 towards sqrt(msPre / msPost) with its 30 ms one-pole.
// The auto gain cannot move before the meters are half full (0.2 s).
TEST(MaxEngine, CharacterIsTheClosedFormBlendWithEnergyCompensation)
{
    struct Case {
        int channels;
        double left, right, gainDb, character;
    };
    const Case cases[] = {
        {1, 0.5, 0.0, 0.0, 0.5},
        {2, 0.3, -0.45, 6.0, 1.0},
        {2, 0.2, 0.2, 0.0, 0.2},
        {2, -0.7, 0.05, 0.0, 0.75},
    };
    const double fs = 48000.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left);
        MaxEngine e = Engine(fs, c.gainDb, c.character, 1.0, 0.0);  // peaks stay under the 0 dB ceiling
        e.limiter.bypass = true;
        // 6000 samples are 0.125 s, so even with the latency added the run ends before the meters
        // are half full.
        const int lat = e.latency(), n = 6000;
        Channels x(2, std::vector<double>(n + lat));
        for (int i = 0; i < n + lat; ++i) {
            x[0][i] = c.left;
            x[1][i] = c.right;
        }
        RunEngine(e, x, 512, c.channels);

        const double g = std::pow(10.0, c.gainDb / 20.0), drive = 1.0 + 3.0 * c.character;
        double m[2], sat[2], msPre = 0.0, msPost = 0.0;
        for (int j = 0; j < c.channels; ++j) {
            m[j] = (j ? c.right : c.left) * g;
            sat[j] = (1.0 - c.character) * m[j] + c.character * std::tanh(m[j] * drive) / drive;
            msPre += m[j] * m[j] / c.channels;
            msPost += sat[j] * sat[j] / c.channels;
        }
        // In the first case m is 0.5 and drive 2.5, so sat is about 0.4197 and r about 1.191: the
        // output climbs from the saturated level back towards 0.5. The channel count cancels in
        // the quotient, and one ratio scales both channels.
        const double r = std::sqrt(msPre / msPost), coef = std::exp(-1.0 / (0.03 * fs));
        for (int i : {0, 1, 2, 100, 1000, n - 1}) {
            // The exponent is i + 1 because the one-pole steps before it scales the first sample.
            // The form also needs r to be constant from sample 0, so the energy estimates must not
            // ramp up from zero.
            const double ratio = r + (1.0 - r) * std::pow(coef, i + 1);
            for (int j = 0; j < c.channels; ++j)
                EXPECT_NEAR(x[j][lat + i], sat[j] * ratio, 1e-12) << "sample " << i << " channel " << j;
        }
        for (int i = 0; i < lat; ++i)
            ASSERT_EQ(x[0][i], 0.0);
        EXPECT_EQ(e.autoGainDb, 0.0);
    }
}

// Gain, character, zero width and a level above the ceiling are all set so that a stage left
// active would alter the output. The input peak must be that of the block before gain, over both
// channels.
TEST(MaxEngine, BypassIsDelayOnlyAndMeasuresRawInput)
{
    MaxEngine e = Engine(48000, 12.0, 0.8, 0.0);
    e.bypass = e.limiter.bypass = e.referenceLimiter.bypass = true;
    Channels x = Music(48000, 0.2, 1.7);
    const Channels in = x;
    const int lat = e.latency();
    double peak = 0.0;
    for (int i = 0; i < 512; ++i)
        peak = std::max({peak, std::fabs(in[0][i]), std::fabs(in[1][i])});
    double* p[2] = {x[0].data(), x[1].data()};
    e.processBlock(p, 2, 512);
    EXPECT_EQ(e.inputPeak, peak);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(x[0][i], i < lat ? 0.0 : in[0][i - lat]);
        ASSERT_EQ(x[1][i], i < lat ? 0.0 : in[1][i - lat]);
    }
    EXPECT_EQ(e.referenceMeter.count, 0);
}

// With 0 dB gain, no character and samples of at most 0.4 even at width 2, the limiter has nothing
// to reduce and only delays.
TEST(MaxEngine, WidthTransform)
{
    struct Case {
        double width;
        int channels;
    };
    for (const Case c : {Case{0.0, 2}, Case{2.0, 2}, Case{0.5, 2}, Case{2.0, 1}}) {
        MaxEngine e = Engine(48000, 0.0, 0.0, c.width);
        Channels x = Music(48000, 0.1, 0.2);
        const Channels in = x;
        const int lat = e.latency();
        RunEngine(e, x, 128, c.channels);
        for (size_t i = lat; i < x[0].size(); ++i) {
            const double l = in[0][i - lat], r = in[1][i - lat];
            if (c.channels == 1) {
                ASSERT_EQ(x[0][i], l);
                // It is not even delayed, because a one-channel call leaves the second buffer
                // alone.
                ASSERT_EQ(x[1][i], in[1][i]);  // channel 1 untouched
                continue;
            }
            const double M = (l + r) * 0.5, S = (l - r) * 0.5 * c.width;
            ASSERT_EQ(x[0][i], M + S) << c.width;
            ASSERT_EQ(x[1][i], M - S) << c.width;
            if (c.width == 0.0) {
                ASSERT_EQ(x[0][i], x[1][i]);
            }
        }
    }
}

// Covers blocks of one sample, blocks longer than an update interval, and blocks longer than the
// span capacity, which the engine must split internally. Gain updates have to fall on the same
// samples each time, or the outputs would differ.
TEST(MaxEngine, UpdatesEveryIntervalWhateverTheBlockSize)
{
    const double fs = 44100;
    Channels reference;
    double referenceGain = 0.0;
    struct Case {
        int block;
        int capacity;
    };
    for (const Case c :
         {Case{512, 1024}, Case{1, 1024}, Case{7, 1024}, Case{3000, 1024}, Case{10000, 1024}, Case{512, 16}}) {
        MaxEngine e = Engine(fs, 12.0, 0.6);
        e.setSpanCapacity(c.capacity);
        EXPECT_EQ(e.updateInterval(), 2205);
        Channels x = Music(fs, 1.5, 0.5);
        RunEngine(e, x, c.block);
        // The run is 66150 samples, exactly 30 intervals of 2205, so the counter has wrapped to 0.
        EXPECT_EQ(e.updateCounter, static_cast<int64_t>(x[0].size()) % 2205) << c.block;
        // The first case becomes the reference for the rest. Its gain must be nonzero, otherwise
        // the comparison would not exercise the loudness loop.
        if (reference.empty()) {
            reference = x;
            referenceGain = e.autoGainDb;
            EXPECT_NE(referenceGain, 0.0);
            EXPECT_LE(std::fabs(referenceGain), 12.0);
        } else {
            EXPECT_EQ(e.autoGainDb, referenceGain) << c.block;
            EXPECT_TRUE(x == reference) << c.block << " " << c.capacity;
        }
    }
    MaxEngine e48 = Engine(48000, 0.0, 0.5);
    EXPECT_EQ(e48.updateInterval(), 2400);
}

TEST(MaxEngine, AutoGainMatchesReferenceLoudness)
{
    for (double character : {0.5, 1.0}) {
        MaxEngine e = Engine(48000, 10.0, character);
        Channels x = Music(48000, 6.0, 0.5);
        // The two meters' short-term readings wander apart with the programme; their
        // difference averaged over the last three seconds is what the loop holds.
        const int n = static_cast<int>(x[0].size());
        double sum = 0.0;
        int count = 0;
        for (int off = 0; off < n; off += 512) {
            double* p[2] = {x[0].data() + off, x[1].data() + off};
            e.processBlock(p, 2, std::min(512, n - off));
            double lo = 0.0, lr = 0.0;
            // Only the second half counts, after the loop has had three seconds to settle. Both
            // readings must be valid before they are subtracted.
            if (off >= n / 2 && e.outputMeter.loudness(lo) && e.referenceMeter.loudness(lr)) {
                sum += lo - lr;
                ++count;
            }
        }
        ASSERT_GT(count, 0);
        EXPECT_NEAR(sum / count, 0.0, 0.5) << character;
        EXPECT_GE(e.autoGainDb, -12.0);
        EXPECT_LE(e.autoGainDb, 12.0);
    }
}

// Character is 1 so the loudness path runs. A reading below -70 LUFS must leave the gain alone,
// and pure silence must give no reading at all, even with a full window.
TEST(MaxEngine, QuietOrSilentInputDoesNotMoveAutoGain)
{
    for (double level : {0.0, 1e-4}) {  // silence, and about -85 LUFS
        MaxEngine e = Engine(48000, 0.0, 1.0);
        Channels x = Music(48000, 1.0, level);
        RunEngine(e, x, 512);
        EXPECT_EQ(e.autoGainDb, 0.0) << level;
        EXPECT_EQ(e.autoGainLin, 1.0);
        double lufs = 0.0;
        EXPECT_EQ(e.outputMeter.loudness(lufs), level > 0.0);
        if (level > 0.0) {
            EXPECT_LT(lufs, -70.0);
        } else {
            EXPECT_EQ(e.outputMeter.mean, 0.0);
        }
    }
}

// A new sample rate clears the measurements and rescales the timing, with 4800 samples again being
// 50 ms, while the gain already found survives. A negative rate falls back to 48 kHz.
TEST(MaxEngine, PrepareRestartsButKeepsAutoGain)
{
    MaxEngine e = Engine(48000, 12.0, 0.7);
    Channels x = Music(48000, 1.0, 0.5);
    RunEngine(e, x, 512);
    const double gain = e.autoGainDb;
    const int64_t counter = e.updateCounter;
    ASSERT_NE(gain, 0.0);
    e.prepare(96000);
    EXPECT_EQ(e.autoGainDb, gain);
    EXPECT_EQ(e.updateCounter, counter);
    EXPECT_FALSE(e.statsPrimed);
    EXPECT_EQ(e.ratio, 1.0);
    EXPECT_EQ(e.outputMeter.count, 0);
    EXPECT_EQ(e.latency(), 231);
    EXPECT_EQ(e.updateInterval(), 4800);
    e.prepare(-1.0);
    EXPECT_EQ(e.sampleRate, 48000.0);
}

// With a channel count of 0 the null pointers must not be read. The limiter's sample index still
// moves on by the block length, but nothing is measured, although character is above 0.
TEST(MaxEngine, NoChannelsAdvancesLimiters)
{
    MaxEngine e = Engine(48000, 0.0, 0.5);
    double* none[2] = {nullptr, nullptr};
    e.processBlock(none, 0, 300);
    EXPECT_EQ(e.limiter.sampleIndex, 300);
    EXPECT_EQ(e.inputPeak, 0.0);
    EXPECT_EQ(e.updateCounter, 0);
}

}  // namespace
}  // namespace qelmar::maximizer
