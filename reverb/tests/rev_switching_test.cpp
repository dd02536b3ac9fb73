// Settings that jump back and forth while the reverb renders never make its output non-finite.
#include "reverb/reverb_engine.h"
#include "reverb/tests/rev_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qelmar::reverb {
namespace {

using test::Values;

// Both lists hold one value per consecutive parameter id, five for an EQ band and one for a single
// parameter. FirstBadBlock takes its count from `a` and indexes `b` with it, so `b` must be at
// least as long.
struct Jump {
    const char* name;
    int first;  // first parameter id of the filter's rows
    // Plain values of the rows from `first` on: setting A, then setting B.
    std::vector<double> a, b;
};

// Renders noise, switching between A and B every 64 samples for `blocks` blocks; returns the
// first block with a non-finite or out-of-range sample, or -1.
int FirstBadBlock(const Jump& j, int blocks, double fs)
{
    // Both settings start from the defaults, so A and B differ only in the rows the jump lists.
    Values va = test::Defaults(), vb = test::Defaults();
    for (size_t m = 0; m < j.a.size(); ++m) {
        // The settings builder takes normalized values, so each plain one is converted with the
        // range of its own id. For post EQ 3, m = 2 is the frequency row, kRevPostEqFirst + 12.
        va[j.first + m] = RevPlainToNormalized(static_cast<int>(j.first + m), j.a[m]);
        vb[j.first + m] = RevPlainToNormalized(static_cast<int>(j.first + m), j.b[m]);
    }
    const ReverbSettings sa = BuildReverbSettings(va.data()), sb = BuildReverbSettings(vb.data());
    ReverbEngine e;
    e.settings = sa;
    e.prepare(fs);
    // The noise repeats after 97 blocks. As 97 is odd, a stretch first heard under A comes back
    // under B: block 0 plays at k = 0 with A and at k = 97 with B.
    const std::vector<float> noise = test::Noise(64 * 97, 0.9, 7), other = test::Noise(64 * 97, 0.9, 8);
    std::vector<float> l(64), r(64);
    for (int k = 0; k < blocks; ++k) {
        // Even blocks use A and odd ones B. Only the coefficients are updated, with no prepare or
        // reset between, so the filters carry the state built under one setting into the other.
        e.settings = k % 2 ? sb : sa;
        e.updateCoefficients();
        for (int i = 0; i < 64; ++i) {
            l[i] = noise[(k % 97) * 64 + i];
            r[i] = other[(k % 97) * 64 + i];
        }
        // Rendering is in place and overwrites the input, which is why l and r are refilled for
        // each block.
        float* buffers[2] = {l.data(), r.data()};
        e.render(buffers, 2, 64);
        // NaN compares false with 2.0, so the range check alone would let it through; the finite
        // checks are needed as well.
        for (int i = 0; i < 64; ++i)
            if (!std::isfinite(l[i]) || !std::isfinite(r[i]) || std::fabs(l[i]) > 2.0f || std::fabs(r[i]) > 2.0f)
                return k;
    }
    // The meters are read once at the end. A bad one returns `blocks`, one past the last block
    // index, which tells it apart from a bad sample.
    if (!std::isfinite(e.tailDb()) || !std::isfinite(e.outputLevelDb()))
        return blocks;
    return -1;
}

TEST(RevSwitching, JumpsOnEveryFilterStayFinite)
{
    // A band takes five rows, so the second band starts 5 ids after the first and the third 10
    // after it.
    const int post2 = kRevPostEqFirst + 5 * 1, post3 = kRevPostEqFirst + 5 * 2;
    const int decay1 = kRevDecayEqFirst;
    // Rows of an EQ band: on, type, freq, gain, q.
    const Jump jumps[] = {
        {"post EQ 3 low shelf 2649 Hz <-> notch 20 Hz", post3, {1, 1, 2649, 6, 8}, {1, 3, 20, 6, 8}},
        {"post EQ 2 low shelf 2649 Hz <-> notch 20 Hz", post2, {1, 1, 2649, 0, 8}, {1, 3, 20, 0, 8}},
        {"post EQ 3 peak 2649 Hz <-> 20 Hz", post3, {1, 0, 2649, 24, 8}, {1, 0, 20, 24, 8}},
        {"post EQ 3 notch 20 Hz <-> 20 kHz", post3, {1, 3, 20, 0, 8}, {1, 3, 20000, 0, 8}},
        {"post EQ 3 low shelf small steps", post3, {1, 1, 20, 24, 8}, {1, 1, 23, 22, 7}},
        {"post EQ 3 peak gain +24 <-> -24 dB", post3, {1, 0, 40, 24, 8}, {1, 0, 40, -24, 8}},
        {"post EQ 3 peak 20 Hz <-> 20 kHz, narrow", post3, {1, 0, 20, 24, 8}, {1, 0, 20000, -24, 8}},
        {"post EQ 3 notch 20 Hz <-> 18 kHz", post3, {1, 3, 20, 0, 8}, {1, 3, 18000, 0, 0.3}},
        {"post EQ 3 low shelf 20 Hz <-> high shelf 20 kHz", post3, {1, 1, 20, 24, 8}, {1, 2, 20000, -24, 0.3}},
        {"post EQ 3 high shelf gain -24 <-> +24 dB", post3, {1, 2, 40, -24, 8}, {1, 2, 40, 24, 8}},
        {"post EQ 1 peak <-> off", kRevPostEqFirst, {1, 0, 20, 24, 8}, {0, 0, 20, 24, 8}},
        {"post EQ 6 low shelf 20 Hz q 8 <-> peak 20 kHz q 0.3",
         kRevPostEqFirst + 25,
         {1, 1, 20, 24, 8},
         {1, 0, 20000, 24, 0.3}},
        {"decay EQ 1 low shelf 20 Hz <-> notch 20 kHz", decay1, {1, 1, 20, 100, 8}, {1, 3, 20000, -100, 0.3}},
        {"output high-pass 20 Hz <-> 1 kHz", kRevHpf, {20}, {1000}},
        {"output low-pass 2 kHz <-> 20 kHz", kRevLpf, {2000}, {20000}},
        {"damping 1 kHz <-> 20 kHz", kRevDamping, {1000}, {20000}},
    };
    for (const Jump& j : jumps) {
        // The two rates stress opposite ends: 20 kHz is about 0.45 of 44.1 kHz, close to Nyquist,
        // while 20 Hz is only about a ten-thousandth of 192 kHz.
        for (double fs : {44100.0, 192000.0}) {
            SCOPED_TRACE(std::string(j.name) + " at " + std::to_string(fs));
            // 2500 blocks are 160000 samples, about 3.6 s at 44.1 kHz and 0.8 s at 192 kHz. EXPECT
            // lets the remaining jumps run after a failure.
            EXPECT_EQ(FirstBadBlock(j, 2500, fs), -1);
        }
    }
}

// A state that is no longer finite (here from a host block holding NaN) never persists: the
// blocks after it are finite again, meters included.
TEST(RevSwitching, NonFiniteStateDoesNotPersist)
{
    ReverbEngine e;
    // A post EQ band, the auto gate and ducking are switched on so that their state is exposed to
    // the bad samples too.
    test::Prepare(e, test::WithPlain({{kRevPostEqFirst + kRevBandOn, 1}, {kRevAutoGateOn, 1}, {kRevDucking, 50}}),
                  48000);
    std::vector<float> l = test::Noise(512, 0.5, 3), r = test::Noise(512, 0.5, 4);
    // One channel gets NaN and the other infinity, in the same block. The output of that block is
    // not checked.
    l[100] = std::numeric_limits<float>::quiet_NaN();
    r[200] = std::numeric_limits<float>::infinity();
    float* buffers[2] = {l.data(), r.data()};
    e.render(buffers, 2, 512);
    // Copies into the existing vectors instead of assigning new ones, because `buffers` keeps
    // pointers to their storage.
    auto fill = [&l, &r](uint32_t seed) {
        const std::vector<float> a = test::Noise(512, 0.5, seed), b = test::Noise(512, 0.5, seed + 7777);
        std::copy(a.begin(), a.end(), l.begin());
        std::copy(b.begin(), b.end(), r.begin());
    };
    bool finiteAgain = false;
    // Recovery may take up to 400 blocks, about 4.3 s at 48 kHz.
    for (int k = 0; k < 400 && !finiteAgain; ++k) {
        fill(5 + k);
        e.render(buffers, 2, 512);
        // Starts true for each block and is cleared by a single bad sample, so the loop ends only
        // after a block that is finite throughout.
        finiteAgain = true;
        for (int i = 0; i < 512; ++i)
            finiteAgain = finiteAgain && std::isfinite(l[i]) && std::isfinite(r[i]);
    }
    EXPECT_TRUE(finiteAgain);
    // Once recovered, the output must stay finite for another 200 blocks. This catches a bad value
    // still travelling through a delay and coming out later.
    for (int k = 0; k < 200; ++k) {
        fill(2000 + k);
        e.render(buffers, 2, 512);
        for (int i = 0; i < 512; ++i)
            ASSERT_TRUE(std::isfinite(l[i]) && std::isfinite(r[i])) << k << " " << i;
    }
    EXPECT_TRUE(std::isfinite(e.tailDb()));
    EXPECT_TRUE(std::isfinite(e.inputLevelDb()));
    EXPECT_TRUE(std::isfinite(e.outputLevelDb()));
    EXPECT_GT(e.tailDb(), -100.0);  // and it reverberates again
    for (int i = 0; i < kRevSpectrumBins; ++i)
        ASSERT_TRUE(std::isfinite(e.spectrum()[i])) << i;
}

}  // namespace

struct ReverbEngineTestPeer {
    static void SetDamping(ReverbEngine& e, int line, double v) { e.dampZ1_[line] = v; }
    static double Damping(const ReverbEngine& e, int line) { return e.dampZ1_[line]; }
    static void CheckFinite(ReverbEngine& e) { e.resetIfNotFinite(); }
};

namespace {

// A damping state that is no longer finite resets the engine by itself, whatever the other
// states hold; the engine then renders as a fresh one.
TEST(RevSwitching, NonFiniteDampingStateResets)
{
    const double poisons[] = {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()};
    for (int line : {0, 7})
        for (double poison : poisons) {
            SCOPED_TRACE(std::to_string(line) + " " + std::to_string(poison));
            ReverbEngine e, fresh;
            test::Prepare(e, test::WithPlain({}), 48000);
            test::Prepare(fresh, test::WithPlain({}), 48000);
            ReverbEngineTestPeer::SetDamping(e, line, poison);
            ReverbEngineTestPeer::CheckFinite(e);
            for (int k = 0; k < 8; ++k)
                EXPECT_EQ(ReverbEngineTestPeer::Damping(e, k), 0.0) << k;
            std::vector<float> l = test::Noise(512, 0.5, 9), r = test::Noise(512, 0.5, 10);
            std::vector<float> fl = l, fr = r;
            float* buffers[2] = {l.data(), r.data()};
            float* freshBuffers[2] = {fl.data(), fr.data()};
            for (int k = 0; k < 4; ++k) {
                e.render(buffers, 2, 512);
                fresh.render(freshBuffers, 2, 512);
            }
            EXPECT_EQ(l, fl);
            EXPECT_EQ(r, fr);
        }
}

}  // namespace
}  // namespace qelmar::reverb
