#include "maximizer/peak_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace qelmar::maximizer {
namespace {

const double kPi = std::acos(-1.0);

PeakLimiter Prepared(double fs, double ceilingDb, bool truePeak)
{
    PeakLimiter l;
    l.ceilingDb = ceilingDb;
    l.truePeak = truePeak;
    l.releaseCoef = LimiterReleaseCoef(fs, 100.0);
    l.prepare(fs);
    return l;
}

// Runs channels through the limiter in blocks of `block` samples.
void RunLimiter(PeakLimiter& l, std::vector<std::vector<double>>& ch, int block = 64)
{
    const int n = static_cast<int>(ch[0].size());
    for (int off = 0; off < n; off += block) {
        double* p[2] = {ch.front().data() + off, ch.size() > 1 ? ch.back().data() + off : nullptr};
        l.process(p, static_cast<int32_t>(ch.size()), std::min(block, n - off));
    }
}

TEST(PeakLimiter, PrepareSetsLookaheadAndLatency)
{
    struct Case {
        double fs;
        int lookahead;
        int latency;
    };
    const Case cases[] = {{44100, 88, 127},  {48000, 96, 135}, {96000, 192, 231},   {500, 2, 41},      {0, 96, 135},
                          {-44100, 96, 135}, {NAN, 96, 135},   {INFINITY, 96, 135}, {1e12, 3072, 3111}};
    for (const Case& c : cases) {
        PeakLimiter l;
        l.prepare(c.fs);
        EXPECT_EQ(l.lookahead, c.lookahead) << c.fs;
        EXPECT_EQ(l.stage1Delay, c.lookahead + 11) << c.fs;
        EXPECT_EQ(l.stage2Delay, 28);
        EXPECT_EQ(l.latency(), c.latency) << c.fs;
        EXPECT_GT(l.sampleRate, 0.0);
    }
    PeakLimiter fresh;
    EXPECT_EQ(fresh.latency(), 104 + 28);
    EXPECT_EQ(fresh.releaseCoef, 0.999);
    EXPECT_EQ(fresh.ceilingDb, -1.0);
    EXPECT_TRUE(fresh.truePeak);
}

TEST(PeakLimiter, ReleaseCoefficient)
{
    EXPECT_DOUBLE_EQ(LimiterReleaseCoef(48000, 100.0), std::exp(-1.0 / 4800.0));
    EXPECT_DOUBLE_EQ(LimiterReleaseCoef(48000, 0.25), std::exp(-1.0 / 48.0));
    EXPECT_DOUBLE_EQ(LimiterReleaseCoef(48000, -3.0), LimiterReleaseCoef(48000, 1.0));
}

TEST(PeakLimiter, FilterBankPhasesHaveUnitGainAndMirror)
{
    PeakLimiter l;
    l.prepare(48000);
    for (int k = 1; k <= 7; ++k) {
        double sum = 0.0;
        for (int j = 0; j < 24; ++j) {
            sum += l.filterBank.taps[k - 1][j];
            // Phase k at tap j equals phase 8 - k at tap 23 - j.
            EXPECT_NEAR(l.filterBank.taps[k - 1][j], l.filterBank.taps[7 - k][23 - j], 1e-15);
        }
        EXPECT_NEAR(sum, 1.0, 1e-14);
    }
    // Half-sample phase: the centre taps dominate.
    EXPECT_NEAR(l.filterBank.taps[3][11], l.filterBank.taps[3][12], 1e-15);
    EXPECT_GT(l.filterBank.taps[3][11], 0.6);
}

TEST(PeakLimiter, TruePeakAtBranches)
{
    PeakLimiter l;
    l.prepare(48000);
    std::vector<double> ring(64, 0.0);
    // Impulse at the detection point: phase 0 wins, no refinement.
    ring[30] = -0.8;
    EXPECT_DOUBLE_EQ(l.truePeakAt(ring.data(), 64, 30), 0.8);
    // Impulse one sample later: phase 7 is the largest, taken as it is.
    EXPECT_DOUBLE_EQ(l.truePeakAt(ring.data(), 64, 29), 0.8 * l.filterBank.taps[6][12]);
    // Positions wrap around the ring.
    std::vector<double> shifted(64, 0.0);
    shifted[2] = -0.8;
    EXPECT_DOUBLE_EQ(l.truePeakAt(shifted.data(), 64, 2), 0.8);
    EXPECT_DOUBLE_EQ(l.truePeakAt(shifted.data(), 64, 1), 0.8 * l.filterBank.taps[6][12]);
    // Constant signal: every phase equal, ties keep phase 0.
    std::vector<double> flat(64, 0.5);
    EXPECT_DOUBLE_EQ(l.truePeakAt(flat.data(), 64, 20), 0.5);

    // Sine at fs/4 with 45 degrees phase: samples at 0.7071, the waveform at 1.
    std::vector<double> sine(64);
    for (int i = 0; i < 64; ++i)
        sine[i] = std::sin(kPi / 2 * i + kPi / 4);
    double best = 0.0, coarse = 0.0;
    for (int c = 20; c < 40; ++c) {
        best = std::max(best, l.truePeakAt(sine.data(), 64, c));
        for (int k = 1; k <= 7; ++k) {
            double acc = 0.0;
            for (int j = 0; j < 24; ++j)
                acc += l.filterBank.taps[k - 1][j] * sine[c - 11 + j];
            coarse = std::max(coarse, std::fabs(acc));
        }
    }
    EXPECT_NEAR(best, 1.0, 0.006);  // within 0.05 dB
    EXPECT_GE(best, coarse);        // the parabola only refines upwards
}

TEST(PeakLimiter, QuietSignalPassesExactlyDelayed)
{
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        for (bool tp : {false, true}) {
            PeakLimiter l = Prepared(fs, -1.0, tp);
            const int lat = l.latency();
            std::vector<std::vector<double>> ch(2, std::vector<double>(2000));
            std::mt19937 rng(7);
            std::uniform_real_distribution<double> u(-0.3, 0.3);
            for (auto& c : ch)
                for (double& x : c)
                    x = u(rng);
            const auto in = ch;
            RunLimiter(l, ch, 37);
            for (int i = 0; i < lat; ++i)
                ASSERT_EQ(ch[0][i], 0.0) << i;  // the first L + 39 outputs are the rings' zeros
            for (int i = lat; i < 2000; ++i) {
                ASSERT_EQ(ch[0][i], in[0][i - lat]) << fs << " " << i;
                ASSERT_EQ(ch[1][i], in[1][i - lat]) << fs << " " << i;
            }
            EXPECT_EQ(l.blockReductionDb, 0.0);
        }
    }
}

TEST(PeakLimiter, ImpulseAtCeilingMinusOne)
{
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        PeakLimiter l = Prepared(fs, -1.0, false);
        const int L = l.lookahead, lat = l.latency();
        // A low constant level shows where the gain falls around the impulse.
        std::vector<std::vector<double>> ch(1, std::vector<double>(3000, 0.1));
        const int at = 1000;
        ch[0][at] = 1.0;
        RunLimiter(l, ch, 100);
        const double limit = 0.98855 * std::pow(10.0, -1.0 / 20.0);
        EXPECT_LE(ch[0][at + lat], limit + 1e-12) << fs;
        EXPECT_LE(limit, 0.88105);
        EXPECT_GT(ch[0][at + lat], 0.8);
        for (int i = lat; i < 3000; ++i)
            ASSERT_LE(std::fabs(ch[0][i]), 0.89125) << i;
        // Unreduced before the window, reduced from L - 1 samples before the impulse.
        EXPECT_DOUBLE_EQ(ch[0][at - L + lat], 0.1) << fs;
        for (int j = at - L + 1; j < at; ++j)
            ASSERT_LT(ch[0][j + lat], 0.1 * 0.9) << fs << " " << j;
        EXPECT_LT(ch[0][at + 1 + lat], 0.1 * 0.9);  // recovers by release, not at once
    }
}

TEST(PeakLimiter, TruePeakCatchesIntersamplePeaks)
{
    // Samples at 1.3 * 0.7071 = 0.919 stay under T; the waveform reaches 1.3.
    for (bool tp : {false, true}) {
        PeakLimiter l = Prepared(48000, 0.0, tp);
        std::vector<std::vector<double>> ch(1, std::vector<double>(4000));
        for (int i = 0; i < 4000; ++i)
            ch[0][i] = 1.3 * std::sin(kPi / 2 * i + kPi / 4);
        std::vector<std::vector<double>> onset(1, std::vector<double>(ch[0].begin(), ch[0].begin() + 1000));
        RunLimiter(l, onset);  // past the onset, whose step reads higher
        l.beginBlock();
        RunLimiter(l, ch);
        if (tp) {
            EXPECT_NEAR(l.blockReductionDb, 20 * std::log10(1.3 / 0.98855), 0.06);
        } else {
            EXPECT_EQ(l.blockReductionDb, 0.0);
        }
    }
}

TEST(PeakLimiter, BypassIsPureDelayAndGainKeepsRunning)
{
    PeakLimiter l = Prepared(48000, -6.0, true);
    l.bypass = true;
    const int lat = l.latency();
    std::vector<std::vector<double>> ch(2, std::vector<double>(1500));
    for (int i = 0; i < 1500; ++i) {
        ch[0][i] = 1.8 * std::sin(0.05 * i);
        ch[1][i] = -1.5 * std::cos(0.03 * i);
    }
    const auto in = ch;
    l.beginBlock();
    RunLimiter(l, ch, 512);
    for (int i = 0; i < 1500; ++i) {
        ASSERT_EQ(ch[0][i], i < lat ? 0.0 : in[0][i - lat]);
        ASSERT_EQ(ch[1][i], i < lat ? 0.0 : in[1][i - lat]);
    }
    EXPECT_GT(l.blockReductionDb, 6.0);  // stage 1 still measures underneath
    EXPECT_LT(l.gainState, 0.6);
}

TEST(PeakLimiter, ChannelCounts)
{
    // One channel: buffer 1 is never touched; zero channels: no buffer is touched
    // and the state advances as with silence.
    PeakLimiter mono = Prepared(48000, -1.0, true);
    std::vector<double> a(300, 0.25), b(300, 7.0);
    double* p[2] = {a.data(), b.data()};
    mono.process(p, 1, 300);
    EXPECT_EQ(a[134], 0.0);
    EXPECT_EQ(a[135], 0.25);
    EXPECT_TRUE(std::all_of(b.begin(), b.end(), [](double v) { return v == 7.0; }));

    PeakLimiter none = Prepared(48000, -1.0, true);
    std::fill(a.begin(), a.end(), 3.0);
    none.process(p, 0, 100);
    EXPECT_EQ(none.sampleIndex, 100);
    EXPECT_TRUE(std::all_of(a.begin(), a.end(), [](double v) { return v == 3.0; }));
    double* nulls[2] = {nullptr, nullptr};
    none.process(nulls, -1, 100);
    EXPECT_EQ(none.sampleIndex, 200);

    // More than two channels: only the first two pointers are used.
    PeakLimiter wide = Prepared(48000, -1.0, true);
    std::vector<double> c(300, 0.5), d(300, 0.5);
    double* q[2] = {c.data(), d.data()};
    wide.process(q, 5, 300);
    EXPECT_EQ(c[200], 0.5);
    EXPECT_EQ(d[200], 0.5);
}

TEST(PeakLimiter, StageTwoMeanStartsAtOne)
{
    PeakLimiter l = Prepared(48000, -1.0, true);
    EXPECT_EQ(l.stage2MeanSum, 16.0);
    EXPECT_EQ(l.stage2GainState, 1.0);
    EXPECT_TRUE(std::all_of(l.stage2NeedRing.begin(), l.stage2NeedRing.end(), [](double v) { return v == 1.0; }));
}

// Two limiters run side by side give each one's bits alone: different settings and rates,
// one bypassed, blocks longer than a chunk, one channel and none.
TEST(PeakLimiter, PairMatchesEachAlone)
{
    struct Case {
        double fsA, fsB;
        bool tpA, tpB, bypassA, bypassB;
        int channels, block;
    };
    const Case cases[] = {
        {48000, 48000, true, true, false, false, 2, 512}, {48000, 48000, true, false, false, false, 2, 700},
        {44100, 96000, false, true, false, false, 2, 64}, {48000, 48000, true, true, true, false, 2, 300},
        {48000, 48000, true, true, false, true, 1, 1024}, {48000, 48000, true, true, true, true, 2, 100},
        {48000, 48000, true, true, false, false, 0, 256},
    };
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.6, 1.6);
    for (const Case& c : cases) {
        PeakLimiter a = Prepared(c.fsA, -1.0, c.tpA), b = Prepared(c.fsB, -3.0, c.tpB);
        b.releaseCoef = LimiterReleaseCoef(c.fsB, 20.0);
        a.bypass = c.bypassA;
        b.bypass = c.bypassB;
        PeakLimiter aloneA = a, aloneB = b;
        const int n = 4000;
        std::vector<double> x[4];
        for (auto& v : x) {
            v.resize(n);
            for (double& s : v)
                s = u(rng);
        }
        std::vector<double> y[4] = {x[0], x[1], x[2], x[3]};
        for (int off = 0; off < n; off += c.block) {
            const int len = std::min(c.block, n - off);
            double* pa[2] = {x[0].data() + off, x[1].data() + off};
            double* pb[2] = {x[2].data() + off, x[3].data() + off};
            PeakLimiter::ProcessPair(a, pa, b, pb, c.channels, len);
            double* qa[2] = {y[0].data() + off, y[1].data() + off};
            double* qb[2] = {y[2].data() + off, y[3].data() + off};
            aloneA.process(qa, c.channels, len);
            aloneB.process(qb, c.channels, len);
            ASSERT_EQ(a.blockReductionDb, aloneA.blockReductionDb);
            ASSERT_EQ(b.blockOutputPeak, aloneB.blockOutputPeak);
        }
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ(x[k], y[k]) << c.fsA << " " << c.channels << " " << k;
        EXPECT_EQ(a.gainState, aloneA.gainState);
        EXPECT_EQ(b.stage2GainState, aloneB.stage2GainState);
        EXPECT_EQ(b.sampleIndex, aloneB.sampleIndex);
    }
}

TEST(GainMinWindow, MatchesBruteForceWithTies)
{
    for (int window : {2, 3, 16, 96}) {
        GainMinWindow q;
        q.reset(window);
        std::mt19937 rng(window);
        std::uniform_int_distribution<int> level(0, 5);  // few levels: many ties
        std::vector<double> h;
        for (int64_t i = 0; i < 3000; ++i) {
            h.push_back(level(rng) / 5.0);
            const double got = q.push(i, h.back(), window);
            double want = 1.0;
            for (int64_t j = std::max<int64_t>(0, i - window + 1); j <= i; ++j)
                want = std::min(want, h[j]);
            ASSERT_EQ(got, want) << window << " " << i;
            ASSERT_LE(q.count, window);
        }
    }
    // Two equal gains: the older one is dropped, the newer one holds the minimum.
    GainMinWindow q;
    q.reset(4);
    q.push(0, 0.5, 4);
    q.push(1, 0.5, 4);
    EXPECT_EQ(q.count, 1);
    EXPECT_EQ(q.ring[q.head].index, 1);
    EXPECT_EQ(q.push(4, 0.9, 4), 0.5);
    EXPECT_EQ(q.push(5, 0.9, 4), 0.9);
}

}  // namespace
}  // namespace qelmar::maximizer

namespace qelmar::maximizer {
namespace {

// The double kernels give the scalar estimate bit for bit, the float ones within 1e-5 of
// the window's largest sample; with a level, a window comes out 0 only when its estimate
// is under the level.
TEST(TruePeakKernels, BatchedEstimatesMatchScalarAndSkipOnlyQuietGroups)
{
    PeakLimiter l;
    l.prepare(48000);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const int count = 2045;  // not a multiple of the group size
    std::vector<double> x(count + 23 + kTruePeakGroup);
    for (size_t i = 0; i < x.size(); ++i) {
        const double scale = (i / 120) % 2 ? 0.01 : 1.0;  // loud and quiet parts in turn
        x[i] = u(rng) * scale;
    }
    std::vector<double> want(count), top(count, 0.0);
    for (int i = 0; i < count; ++i) {
        want[i] = l.estimateWindow(x.data() + i);
        for (int j = 0; j < 24; ++j)
            top[i] = std::max(top[i], std::fabs(x[i + j]));
    }
    const TruePeakKernels* all[8];
    const int kernelCount = SupportedTruePeakKernels(all, 8);
    ASSERT_EQ(all[0]->estimate, SelectedTruePeakKernels().estimate);
    ASSERT_FALSE(SelectedTruePeakKernels().exact);
    ASSERT_TRUE(ExactTruePeakKernels().exact && ExactBaselineTruePeakKernels().exact);
    int exactCount = 0;
    for (int ki = 0; ki < kernelCount; ++ki) {
        const TruePeakKernels* k = all[ki];
        exactCount += k->exact;
        const auto expectClose = [&](double got, int i) {
            if (k->exact)
                ASSERT_EQ(got, want[i]) << k->name << " " << i;
            else
                ASSERT_NEAR(got, want[i], 1e-5 * top[i]) << k->name << " " << i;
        };
        std::vector<double> out(count + kTruePeakGroup, -1.0);
        k->estimate(l.kernelTaps, x.data(), count, 0.0, out.data());
        for (int i = 0; i < count; ++i)
            expectClose(out[i], i);
        // 0.05 skips the quiet parts only; the others cut through the loud parts. The last
        // level lies a step under one loud window's estimate: that window must come out whole.
        const double justUnder = std::nextafter(want[9], 0.0);
        for (double level : {0.05, 0.6, 0.9, justUnder}) {
            k->estimate(l.kernelTaps, x.data(), count, level, out.data());
            int skipped = 0;
            for (int i = 0; i < count; ++i) {
                if (out[i] == 0.0 && want[i] != 0.0) {
                    ++skipped;
                    ASSERT_LE(want[i], level) << k->name << " " << i;
                } else {
                    expectClose(out[i], i);
                }
            }
            EXPECT_GT(skipped, 0) << k->name << " " << level;
        }
    }
    EXPECT_EQ(exactCount * 2, kernelCount);  // each instruction set in both forms
}

}  // namespace
}  // namespace qelmar::maximizer
