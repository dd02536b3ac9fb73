/*
 * Exercises EqProcessorCore through its public calls and checks the outcome against fixed numbers,
 * a second core or a plain pass over the samples. Many tests take a core from Prepared, change it
 * with setParameter or setState, push noise through beginBlock and process, and then read
 * engine(), normalized(), getState and meterBlock(). The order of calls matters: a parameter
 * change reaches the engine's targets at once, while a state or an audition request waits for the
 * next block, and a waiting state is also taken by setActive. The later tests play one fixed noise
 * through settings held still and through settings that switch, and limit how much louder the
 * switching may get.
 */
#include "framework/tests/alloc_counter.h"
#include "eq/eq_processor_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace qelmar::eq {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The buffer has the exact size of a state: a 4-byte version and 100 doubles, 804 bytes. The
// expectation on the returned length sits here, so every test that reads a state also checks that
// it was written in full.
std::vector<uint8_t> State(const EqProcessorCore& core)
{
    std::vector<uint8_t> s(kEqStateBytes);
    EXPECT_EQ(core.getState(s.data(), s.size()), kEqStateBytes);
    return s;
}

// The values follow the version with no padding. Value 41 starts at byte 4 + 8 * 41 = 332, which
// is not a multiple of 8, so it is read through ReadFloat64Le and not through a double pointer.
double StateValue(const std::vector<uint8_t>& s, int index)
{
    return ReadFloat64Le(s.data() + 4 + 8 * index);
}

// Takes the version and the values separately, so a test can build streams whose length does not
// match their version. The accepted pairs used below are version 1 with 42 values (340 bytes),
// version 2 with 82 (660 bytes) and version 4 with 100 (804 bytes).
std::vector<uint8_t> Stream(int32_t version, const std::vector<double>& values)
{
    std::vector<uint8_t> s(4 + 8 * values.size());
    WriteInt32Le(s.data(), version);
    for (size_t i = 0; i < values.size(); ++i)
        WriteFloat64Le(s.data() + 4 + 8 * i, values[i]);
    return s;
}

// Returns a fresh core, owned by the caller, with default parameters and ready for process. Two
// cores made with the same arguments start out equal, which is what lets tests compare them sample
// by sample.
std::unique_ptr<EqProcessorCore> Prepared(double fs = 48000, int32_t maxBlock = 512)
{
    auto core = std::make_unique<EqProcessorCore>();
    core->setupProcessing(fs, maxBlock);
    core->setActive(true);
    return core;
}

// Stereo noise that is processed in place. After run the vectors hold the output, so a test that
// needs the input must copy it first or build a second block from the same seed.
struct Block {
    std::vector<float> l, r;
    explicit Block(int n, double amp = 0.5, unsigned seed = 1) : l(n), r(n)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> d(-static_cast<float>(amp), static_cast<float>(amp));
        // The draws alternate between the channels, so l and r differ, while equal size, amplitude
        // and seed give identical blocks. An amplitude of 0 gives silence.
        for (int i = 0; i < n; ++i) {
            l[i] = d(rng);
            r[i] = d(rng);
        }
    }
    // One block as a host would deliver it: beginBlock first, then a single process call for the
    // whole length, even when that exceeds the prepared maximum. The result tells whether a meter
    // block is due for the peer.
    bool run(EqProcessorCore& core, bool peer = false, int channels = 2)
    {
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {l.data(), r.data()};
        core.beginBlock();
        return core.process(in, channels, out, channels, static_cast<int32_t>(l.size()), peer);
    }
};

TEST(EqProcessorCore, ConstructionAndDefaultState)
{
    EqProcessorCore core;
    const std::vector<uint8_t> s = State(core);
    EXPECT_EQ(ReadInt32Le(s.data()), 4);
    // The expected value is about 0.0587. On a scale of 20 * 1000^x that is 20 * 1.5 = 30, so the
    // default is compared as a position on the logarithmic range and not in hertz.
    EXPECT_NEAR(StateValue(s, 2), std::log(1.5) / std::log(1000.0), 1e-15);
    EXPECT_EQ(StateValue(s, 41), 0.0);
    EXPECT_EQ(StateValue(s, 40), 0.5);
    const EqEngine& e = core.engine();
    EXPECT_FALSE(e.bands[0].on);
    EXPECT_EQ(e.bands[0].type, kEqLowCut12);
    EXPECT_NEAR(e.bands[2].freqHz, 250, 1e-9);
    EXPECT_NEAR(e.bands[6].q, 0.707, 1e-12);
    EXPECT_NEAR(e.bands[0].dynReleaseMs, 120, 1e-9);
    EXPECT_EQ(core.meterBlock().outputPeakDb, -120.0f);
    // One byte less than the 804 a state needs. getState then returns 0, so a caller can tell a
    // refusal from a written state by the length alone.
    uint8_t small[803];
    EXPECT_EQ(core.getState(small, sizeof small), 0u);
}

TEST(EqProcessorCore, SetParameterRules)
{
    EqProcessorCore core;
    core.setParameter(300, 1.0);
    core.setParameter(90, 0.7);
    EXPECT_EQ(core.normalized(90), 0.7);
    // NaN is ignored and the old value stays, here the default 0.5, which is 0 dB. A finite value
    // out of range is clamped instead: 1.5 is stored as 1.0, and -24 + 1.0 * 48 gives the +24 dB
    // expected in the band and in its smoother's target.
    core.setParameter(EqBandGainId(2), std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(core.normalized(EqBandGainId(2)), 0.5);
    core.setParameter(EqBandGainId(2), 1.5);
    EXPECT_EQ(core.normalized(EqBandGainId(2)), 1.0);
    EXPECT_EQ(core.engine().bands[2].gainDb, 24.0);
    EXPECT_EQ(core.engine().gainSmooth[2].target, 24.0);
    // Both ends of the type list. A negative value is clamped to type 0, and 1.0 has to land on
    // 13, the last of 14 types; a plain 14 * 1.0 would index one past the end.
    core.setParameter(EqBandTypeId(2), -2);
    EXPECT_EQ(core.engine().bands[2].type, 0);
    core.setParameter(EqBandTypeId(2), 1.0);
    EXPECT_EQ(core.engine().bands[2].type, 13);
    core.setParameter(kEqOutputId, 1.0);
    EXPECT_EQ(core.engine().outputDb, 18.0);
    EXPECT_EQ(core.engine().outputSmooth.target, 18.0);
    core.setParameter(kEqBypassId, 0.6);
    EXPECT_TRUE(core.bypass());
    core.setParameter(EqSoloId(4), 1.0);
    EXPECT_TRUE(core.engine().bands[4].solo);
    // A solo takes the other bands out of the chain: band 2 has no filter section left, although
    // it was given a type and +24 dB above, while the soloed band 4 keeps its one section.
    EXPECT_EQ(core.engine().sectionCount[2], 0);
    EXPECT_EQ(core.engine().sectionCount[4], 1);
    core.setParameter(EqDynReleaseId(7), 1.0);
    EXPECT_NEAR(core.engine().bands[7].dynReleaseMs, 4000, 1e-9);
}

TEST(EqProcessorCore, AutoGainOfAPlusSixBell)
{
    auto core = Prepared();
    core->setParameter(EqBandFreqId(3), EqKindToNormalized(kEqKindFreq, 1000));
    core->setParameter(EqBandGainId(3), EqKindToNormalized(kEqKindGain, 6));
    core->setParameter(kEqAutoGainId, 1.0);
    // The correction is much smaller than the bell's 6 dB because the bell lifts just a part of
    // the spectrum. The output level is at 0 dB here, so the smoother's target equals the
    // correction alone.
    EXPECT_NEAR(core->engine().autoGainDb, -1.007, 0.001);
    EXPECT_NEAR(core->engine().outputSmooth.target, -1.007, 0.001);
    // The bell changes; the correction waits for the next switch, state or prepare.
    core->setParameter(EqBandGainId(3), EqKindToNormalized(kEqKindGain, 12));
    EXPECT_NEAR(core->engine().autoGainDb, -1.007, 0.001);
    // Activating again recomputes the correction for the 12 dB bell and sets the smoother's
    // current value directly on it. The exact comparison below holds because no glide is started.
    core->setActive(true);
    EXPECT_LT(core->engine().autoGainDb, -1.5);
    EXPECT_EQ(core->engine().outputSmooth.current, core->engine().autoGainDb);
}

TEST(EqProcessorCore, StateRoundTripThroughTheAudioThread)
{
    auto a = Prepared();
    a->setParameter(EqBandGainId(4), 0.8);
    a->setParameter(EqDynOnId(4), 1.0);
    a->setParameter(kEqPhaseInvertId, 1.0);
    a->setParameter(EqSoloId(7), 1.0);
    // The output scale runs from -18 to +18 dB, so 0.25 is -18 + 0.25 * 36 = -9 dB, the value
    // expected in the second core after the hand-over.
    a->setParameter(kEqOutputId, 0.25);
    Block blk(256);
    blk.run(*a);
    const std::vector<uint8_t> saved = State(*a);

    auto b = Prepared();
    ASSERT_TRUE(b->setState(saved.data(), saved.size()));
    // Before the next block the engine is untouched, yet getState already shows the new state.
    EXPECT_EQ(b->normalized(EqBandGainId(4)), 0.5);
    EXPECT_EQ(State(*b), saved);
    // This block makes the core take over the waiting state; its audio plays no part in the
    // checks. The state read afterwards must match the saved bytes exactly, so the trip through
    // the engine may not round any value.
    Block(64).run(*b);
    EXPECT_EQ(b->normalized(EqBandGainId(4)), 0.8);
    EXPECT_TRUE(b->engine().phaseInvert);
    EXPECT_TRUE(b->engine().bands[7].solo);
    EXPECT_EQ(b->engine().outputDb, -9.0);
    EXPECT_EQ(State(*b), saved);
}

TEST(EqProcessorCore, RefusedStatesChangeNothing)
{
    std::vector<double> full(100, 0.9);
    // An empty stream, the versions 0 and 5, and two streams that are one value short for their
    // version: 99 instead of 100, and 81 instead of 82.
    std::vector<std::vector<uint8_t>> bad = {
        {},
        Stream(0, full),
        Stream(5, full),
        Stream(4, std::vector<double>(99, 0.9)),
        Stream(2, std::vector<double>(81, 0.9)),
    };
    full[1] = std::numeric_limits<double>::quiet_NaN();  // int(14 NaN) must never index
    bad.push_back(Stream(4, full));
    full[1] = std::numeric_limits<double>::infinity();
    bad.push_back(Stream(4, full));
    // Each stream gets its own core, so a refusal that did leave a trace could not hide behind the
    // next one.
    for (const auto& s : bad) {
        auto core = Prepared();
        const std::vector<uint8_t> before = State(*core);
        EXPECT_FALSE(core->setState(s.data(), s.size()));
        // A state takes effect when a block runs. Without this block, a refused state that was
        // still left waiting could escape the check of the engine's side.
        Block(64).run(*core);
        EXPECT_EQ(State(*core), before);
    }
}

TEST(EqProcessorCore, OlderVersionsKeepTheRest)
{
    auto core = Prepared();
    core->setParameter(kEqPhaseInvertId, 1.0);
    core->setParameter(kEqAutoGainId, 1.0);
    core->setParameter(EqMuteId(2), 1.0);
    core->setParameter(EqSoloId(3), 1.0);
    // Version 2 ends after 82 values. Phase invert, auto gain, mute and solo, set above, lie
    // beyond that end and have to keep what the core already had, while the values that are
    // present overwrite theirs, zeros included.
    std::vector<double> v2(82, 0.0);
    v2[40] = 0.25;  // output_db
    v2[41] = 1.0;   // bypass
    v2[42] = 1.0;   // band 1 dyn on
    v2[3] = 2.0;    // out of range: clamped
    const std::vector<uint8_t> s = Stream(2, v2);
    ASSERT_TRUE(core->setState(s.data(), s.size()));
    Block(32).run(*core);
    EXPECT_EQ(core->normalized(kEqOutputId), 0.25);
    EXPECT_TRUE(core->bypass());
    EXPECT_TRUE(core->engine().bands[0].dynOn);
    EXPECT_EQ(core->normalized(3), 1.0);
    EXPECT_EQ(core->normalized(kEqPhaseInvertId), 1.0);
    EXPECT_EQ(core->normalized(kEqAutoGainId), 1.0);
    EXPECT_TRUE(core->engine().bands[2].mute);
    EXPECT_TRUE(core->engine().bands[3].solo);
}

TEST(EqProcessorCore, StatesBeforeActivationAndStatesInARow)
{
    EqProcessorCore core;
    std::vector<double> v4(100, 0.0), v1(42, 1.0);
    v4[99] = 1.0;  // band 8 solo
    v4[41] = 0.0;
    const std::vector<uint8_t> s4 = Stream(4, v4), s1 = Stream(1, v1);
    ASSERT_TRUE(core.setState(s4.data(), s4.size()));
    ASSERT_TRUE(core.setState(s1.data(), s1.size()));  // both wait for the same block
    std::vector<uint8_t> st = State(core);
    // The second state is laid over the first and does not discard it: values 0 to 41 come from
    // version 1, values 42 to 99 from version 4. Value 0 is therefore 1.0 although version 4 said
    // 0.0, value 99 keeps the solo of version 4, and bypass at 41 ends up on.
    EXPECT_EQ(StateValue(st, 0), 1.0);
    EXPECT_EQ(StateValue(st, 99), 1.0);
    core.setupProcessing(44100, 256);
    core.setActive(true);  // applied here, no block needed
    EXPECT_TRUE(core.engine().bands[7].solo);
    EXPECT_TRUE(core.bypass());
    EXPECT_EQ(State(core), st);
}

TEST(EqProcessorCore, LongBlocksRunInSlicesWithTheSameResult)
{
    // 337 samples are more than three times the small core's prepared 100, so with slices of 96 it
    // needs at least four passes, while the large core can take the block in one.
    const int n = 3 * 100 + 37;
    auto small = Prepared(48000, 100);  // slices of 96
    auto large = Prepared(48000, 4096);
    for (EqProcessorCore* c : {small.get(), large.get()}) {
        c->setParameter(EqBandGainId(3), 0.9);
        c->setParameter(EqDynOnId(3), 1.0);
        c->setParameter(EqDynThresholdId(3), 0.1);
        c->setParameter(kEqOutputId, 0.3);
    }
    const int capacity = small->bufferCapacity();
    EXPECT_EQ(capacity, 100);
    // The same seed gives both cores the same input. Any filter, dynamics or smoothing state that
    // was reset or advanced differently at a slice border would make the outputs differ.
    Block a(n, 0.9, 5), b(n, 0.9, 5);
    a.run(*small, true);
    b.run(*large, true);
    EXPECT_EQ(a.l, b.l);
    EXPECT_EQ(a.r, b.r);
    // The working buffers keep their size after a block longer than they are. Growing them would
    // mean allocating inside process.
    EXPECT_EQ(small->bufferCapacity(), capacity);
    // A comparison of raw bytes, so the levels have to agree to the last bit however the block was
    // cut. Sums restarted or rounded at slice borders would show here.
    EXPECT_EQ(std::memcmp(&small->meterBlock(), &large->meterBlock(), sizeof(MeterBlock)), 0);
}

TEST(EqProcessorCore, FloatAndDoubleBuffers)
{
    auto f = Prepared();
    auto d = Prepared();
    for (EqProcessorCore* c : {f.get(), d.get()})
        c->setParameter(EqBandGainId(2), 0.9);
    Block blk(512);
    // Float samples convert to double without loss, so both cores receive the same numbers. The
    // float output must then equal the double output rounded once, with no float arithmetic in
    // between.
    std::vector<double> dl(blk.l.begin(), blk.l.end()), dr(blk.r.begin(), blk.r.end());
    blk.run(*f);
    const double* in[2] = {dl.data(), dr.data()};
    std::vector<double> ol(512), orr(512);
    double* out[2] = {ol.data(), orr.data()};
    d->beginBlock();
    d->process(in, 2, out, 2, 512, false);
    for (int i = 0; i < 512; ++i)
        ASSERT_EQ(blk.l[i], static_cast<float>(ol[i])) << i;
    // Shows that the band really changed the signal; with a plain copy, the comparison above would
    // pass without testing the filter.
    EXPECT_NE(ol, dl);
}

// Separate, in-place and swapped buffers (each output on the other channel's input) give the
// same output, and the levels of a plain pass over input and output.
TEST(EqProcessorCore, LevelsAndOutputForEveryBufferLayout)
{
    // The swapped layout is the hardest one: writing output 0 overwrites input 1, so both inputs
    // of a slice have to be read before either output is written.
    enum Layout { kSeparate, kInPlace, kSwapped };
    for (Layout layout : {kSeparate, kInPlace, kSwapped}) {
        auto core = Prepared(48000, 512);
        core->setParameter(EqBandGainId(2), 0.9);
        const int n = 1000;  // two slices
        Block blk(n, 0.5, 5);
        // Copies of the input, because two of the three layouts overwrite it. The reference core
        // and the level check below work from these.
        const std::vector<float> l0 = blk.l, r0 = blk.r;
        std::vector<float> ol(n), orr(n);
        const float* in[2] = {blk.l.data(), blk.r.data()};
        float* out[2] = {ol.data(), orr.data()};
        if (layout == kInPlace) {
            out[0] = blk.l.data();
            out[1] = blk.r.data();
        } else if (layout == kSwapped) {
            out[0] = blk.r.data();
            out[1] = blk.l.data();
        }
        core->beginBlock();
        core->process(in, 2, out, 2, n, false);
        // Read through the out pointers, so yl and yr hold channels 0 and 1 whichever buffer they
        // were written to.
        const std::vector<float> yl(out[0], out[0] + n), yr(out[1], out[1] + n);

        auto ref = Prepared(48000, 512);
        ref->setParameter(EqBandGainId(2), 0.9);
        std::vector<float> rl(n), rr(n);
        const float* rin[2] = {l0.data(), r0.data()};
        float* rout[2] = {rl.data(), rr.data()};
        ref->beginBlock();
        ref->process(rin, 2, rout, 2, n, false);
        ASSERT_EQ(yl, rl) << layout;
        ASSERT_EQ(yr, rr) << layout;

        // A direct calculation of the four levels. Both channels share one peak and one sum, so
        // the RMS divides by 2 * n = 2000 samples, and both slices, 512 and 488 samples, count
        // towards the same meter reading.
        double inPeak = 0, inSum = 0, outPeak = 0, outSum = 0;
        const std::vector<float>* buffers[4] = {&l0, &r0, &rl, &rr};
        for (int s = 0; s < n; s += 512)
            for (const std::vector<float>* p : buffers) {
                const bool input = p == &l0 || p == &r0;
                for (int i = s; i < std::min(n, s + 512); ++i) {
                    const double x = (*p)[i];
                    (input ? inPeak : outPeak) = std::max(input ? inPeak : outPeak, std::fabs(x));
                    (input ? inSum : outSum) += x * x;
                }
            }
        const MeterBlock& m = core->meterBlock();
        EXPECT_EQ(m.inputPeakDb, static_cast<float>(20 * std::log10(inPeak))) << layout;
        // The sums run in four lanes: a different order of the same additions.
        EXPECT_NEAR(m.inputRmsDb, 20 * std::log10(std::sqrt(inSum / (2 * n))), 1e-5) << layout;
        EXPECT_EQ(m.outputPeakDb, static_cast<float>(20 * std::log10(outPeak))) << layout;
        EXPECT_NEAR(m.outputRmsDb, 20 * std::log10(std::sqrt(outSum / (2 * n))), 1e-5) << layout;
    }
}

TEST(EqProcessorCore, MonoBypassAndEmptyBlocks)
{
    // Mono: channel 0 only, meters over one channel.
    auto core = Prepared();
    std::vector<float> l(480, 0.5f), r(480, 0.25f);
    const float* in[2] = {l.data(), r.data()};
    float* out[2] = {l.data(), r.data()};
    core->setParameter(kEqBypassId, 1.0);
    core->process(in, 1, out, 2, 480, false);
    // A constant 0.5 is 20 * log10(0.5) = -6.02 dB for peak and RMS alike. If the 0.25 of the
    // second channel were counted too, the RMS would be about -8.06 dB.
    EXPECT_NEAR(core->meterBlock().inputRmsDb, -6.0206, 1e-3);
    EXPECT_NEAR(core->meterBlock().outputPeakDb, -6.0206, 1e-3);
    EXPECT_EQ(r[0], 0.25f);
    EXPECT_EQ(l[100], 0.5f);  // bypassed

    // Bypass freezes smoothing.
    core->setParameter(EqBandGainId(2), 1.0);
    core->process(in, 2, out, 2, 480, false);
    // The target is already at +24 dB, but the current gain has to stay at 0 dB through the
    // bypassed block. It starts to move in the next block, after bypass is switched off, so the
    // change is heard as a glide.
    EXPECT_EQ(core->engine().gainSmooth[2].current, 0.0);
    core->setParameter(kEqBypassId, 0.0);
    core->process(in, 2, out, 2, 480, false);
    EXPECT_GT(core->engine().gainSmooth[2].current, 0.0);

    // Nothing to process: parameters still apply, meters and buffers stay.
    auto empty = Prepared();
    // A copy, not a reference, since the meter block is read again after the calls to prove that
    // nothing was written to it.
    const MeterBlock before = empty->meterBlock();
    std::vector<float> keep = l;
    empty->setParameter(kEqOutputId, 1.0);
    EXPECT_FALSE(empty->process(in, 2, out, 2, 0, true));
    // With zero channels the pointer arrays may be null and must not be read, even though the
    // length is 512. The casts choose the float overload, because a bare nullptr would fit float
    // and double buffers equally well.
    EXPECT_FALSE(empty->process(static_cast<const float* const*>(nullptr), 0, static_cast<float* const*>(nullptr), 0,
                                512, true));
    EXPECT_FALSE(empty->process(in, 2, out, 0, 512, true));
    EXPECT_EQ(empty->engine().outputDb, 18.0);
    EXPECT_EQ(std::memcmp(&before, &empty->meterBlock(), sizeof before), 0);
    EXPECT_EQ(l, keep);
}

// With no editor open a due block carries every level but no spectrum (binCount 0, the
// analysis not run); once one opens, the first spectrum is the one an always-running analyser gives.
TEST(EqProcessorCore, SpectrumOnlyWhileAnEditorIsOpen)
{
    auto always = Prepared(96000, 4096);
    auto skipping = Prepared(96000, 4096);
    always->setEditorOpen(true);
    for (auto* core : {always.get(), skipping.get()}) {
        core->setParameter(EqBandOnId(2), 1.0);
        core->setParameter(EqBandGainId(2), 0.75);
        core->setParameter(EqDynOnId(2), 1.0);
    }
    // Compares everything in front of binCount and, separately, the dynamic gains. That leaves out
    // binCount and the spectrum, where a core with a closed editor may differ.
    const auto levelsEqual = [](const MeterBlock& a, const MeterBlock& b) {
        return std::memcmp(&a, &b, offsetof(MeterBlock, binCount)) == 0 &&
               std::memcmp(a.dynGainDb, b.dynGainDb, sizeof a.dynGainDb) == 0;
    };
    // Block sizes that leave the countdown at odd points; the editor opens at block 23 and
    // closes at block 40.
    const int sizes[] = {512, 4096, 37, 1000, 3000, 64};
    int dueClosed = 0, dueOpen = 0;
    for (int blk = 0; blk < 50; ++blk) {
        if (blk == 23)
            skipping->setEditorOpen(true);
        if (blk == 40)
            skipping->setEditorOpen(false);
        const int n = sizes[blk % 6];
        // Equal seeds for both cores and a new one per block. The audio is compared as well, since
        // running or skipping the analysis must not touch the output.
        Block a(n, 0.4, 100 + blk), b(n, 0.4, 100 + blk);
        const bool dueA = a.run(*always, true), dueB = b.run(*skipping, true);
        ASSERT_EQ(dueA, dueB) << blk;
        ASSERT_EQ(a.l, b.l) << blk;
        ASSERT_EQ(a.r, b.r) << blk;
        const MeterBlock& ma = always->meterBlock();
        const MeterBlock& mb = skipping->meterBlock();
        ASSERT_TRUE(levelsEqual(ma, mb)) << blk;
        // The very first block is due, so the core with the open editor has its 480 bins from
        // block 0 on and keeps them between due blocks.
        ASSERT_EQ(ma.binCount, 480) << blk;
        // Between due blocks the meter block still carries the spectrum part of the last due one,
        // which may date from before the editor opened or closed. The checks below therefore apply
        // to due blocks alone.
        if (!dueB)
            continue;
        ASSERT_EQ(mb.sampleRate, 96000.0f) << blk;
        if (skipping->editorOpen()) {
            ++dueOpen;
            // The whole block must match, spectrum included. This requires the skipping core to go
            // on collecting input while the editor is closed; starting empty at block 23 would
            // give a different first spectrum.
            ASSERT_EQ(std::memcmp(&ma, &mb, sizeof ma), 0) << blk;
        } else {
            ++dueClosed;
            ASSERT_EQ(mb.binCount, 0) << blk;
            if (blk < 23) {
                for (float v : mb.spectrumDb)
                    ASSERT_EQ(v, 0.0f) << blk;  // never written
            }
        }
    }
    // Make sure both branches above ran often enough; if no block were due, the loop would pass
    // without checking any spectrum.
    EXPECT_GE(dueClosed, 8);
    EXPECT_GE(dueOpen, 5);
}

TEST(EqProcessorCore, MeterCadenceLevelsAndAudition)
{
    auto core = Prepared(48000, 512);
    core->setEditorOpen(true);
    std::vector<int> due;
    for (int blk = 1; blk <= 9; ++blk) {
        Block b(512, 0.5, blk);
        if (b.run(*core, true))
            due.push_back(blk);
    }
    // The first block is due at once, and from then on every fourth: 4 * 512 = 2048 samples, about
    // 43 ms at 48 kHz.
    EXPECT_EQ(due, (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(core->meterBlock().binCount, 480);
    EXPECT_GT(core->meterBlock().outputPeakDb, -10.0f);

    // No peer: nothing due, levels still move.
    auto quiet = Prepared(48000, 512);
    Block silent(512, 0.0);
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(silent.run(*quiet, false));
    // Silence is reported as fixed floors and not as minus infinity: -180 dB for peak and RMS,
    // -120 dB for the held peak and, further down, -100 dB for the spectrum.
    EXPECT_EQ(quiet->meterBlock().outputPeakDb, -180.0f);
    EXPECT_EQ(quiet->meterBlock().outputRmsDb, -180.0f);
    EXPECT_EQ(quiet->meterBlock().outputPeakHoldDb, -120.0f);
    EXPECT_EQ(quiet->meterBlock().binCount, 0);
    quiet->setEditorOpen(true);
    EXPECT_TRUE(silent.run(*quiet, true));
    for (float v : quiet->meterBlock().spectrumDb)
        ASSERT_EQ(v, -100.0f);

    // Audition: taken at the next block; 9 means none.
    auto energy = [](const std::vector<float>& v) {
        double e = 0;
        for (float x : v)
            e += double(x) * x;
        return e;
    };
    EXPECT_EQ(quiet->requestAudition(3), -1);
    // The request is just noted. The engine goes on without an audition until a block picks it up,
    // which is why the band is checked again after the run.
    EXPECT_EQ(quiet->engine().auditionBand, -1);
    Block noise(4096, 0.5, 11);
    const double inEnergy = energy(noise.l);
    noise.run(*quiet);
    EXPECT_EQ(quiet->engine().auditionBand, 3);
    // Noise spreads its energy evenly up to 24 kHz, so a band-pass around 800 Hz passes a small
    // share of it. A fifth is a generous limit that a signal with no audition at 0 dB would
    // clearly exceed.
    EXPECT_LT(energy(noise.l), 0.2 * inEnergy);  // the 800 Hz band-pass alone
    quiet->requestAudition(9);
    Block flat(512, 0.5, 12);
    const std::vector<float> in = flat.l;
    flat.run(*quiet);
    EXPECT_EQ(quiet->engine().auditionBand, 9);
    for (int i = 0; i < 512; ++i)
        ASSERT_NEAR(flat.l[i], in[i], 1e-6);  // the default 0 dB bands again
}

TEST(EqProcessorCore, DynamicGainReachesTheMeters)
{
    auto core = Prepared(48000, 512);
    core->setParameter(EqBandFreqId(3), EqKindToNormalized(kEqKindFreq, 3000));
    core->setParameter(EqDynOnId(3), 1.0);
    core->setParameter(EqDynRangeId(3), 0.5);  // 12 dB
    for (int blk = 0; blk < 40; ++blk) {
        Block b(512);
        // The sample index runs on across blocks, blk * 512 + i, so the cosine has no jumps. A
        // jump would put energy at other frequencies and disturb the band's detector.
        for (int i = 0; i < 512; ++i)
            b.l[i] = b.r[i] = static_cast<float>(0.5 * std::cos(2 * kPi * 3000 * (blk * 512 + i) / 48000.0));
        b.run(*core);
    }
    // 40 blocks of 512 samples are about 0.43 s of a steady tone at the band's own frequency, time
    // enough for the dynamic gain to pass half of its 12 dB range.
    EXPECT_LT(core->meterBlock().dynGainDb[3], -6.0f);
    EXPECT_EQ(core->meterBlock().dynGainDb[3], static_cast<float>(core->engine().dynGainDb[3]));
}

// setState on one thread while blocks run on another: every block sees one whole state.
TEST(EqProcessorCore, StateHandOverIsNeverTorn)
{
    auto core = Prepared(48000, 64);
    std::vector<double> va(100), vb(100);
    // The two states do not overlap: va runs from 0.1 to 0.199 and vb from 0.6 to 0.699. One value
    // below or above 0.5 thus tells which state a reading belongs to, and all the others can be
    // checked against it.
    for (int i = 0; i < 100; ++i) {
        va[i] = 0.1 + 0.001 * i;
        vb[i] = 0.6 + 0.001 * i;
    }
    va[41] = vb[41] = 0.0;  // keep processing
    const std::vector<uint8_t> sa = Stream(4, va), sb = Stream(4, vb);
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    // Mismatches are counted and not asserted inside the loops. A failed ASSERT returns from the
    // test, and destroying a thread that was not joined ends the whole process.
    std::thread ui([&] {
        for (int i = 0; i < 3000 && !torn; ++i) {
            const auto& s = (i & 1) ? sb : sa;
            core->setState(s.data(), s.size());
            // The other direction of the hand-over: a state read right after setState must be
            // whole too, whether or not a block has taken it in the meantime.
            const std::vector<uint8_t> got = State(*core);
            const double first = StateValue(got, 0);
            const std::vector<double>& ref = first < 0.5 ? va : vb;
            for (int k = 0; k < 100; ++k)
                if (StateValue(got, k) != ref[k] && !(k == 41))
                    ++torn;
        }
        stop = true;
    });
    Block blk(64);
    int blocks = 0;
    while (!stop) {
        blk.run(*core);
        ++blocks;
        // Read on the thread that runs the blocks, between two of them, so the values cannot
        // change during the check. Value 0 is 0.1 or 0.6 in the two states, so 0.0 can only be the
        // default.
        const double first = core->normalized(EqStateIds[0]);
        if (first == 0.0)
            continue;  // still the prepared defaults
        const std::vector<double>& ref = first < 0.5 ? va : vb;
        for (int k = 0; k < 100; ++k)
            if (core->normalized(EqStateIds[k]) != ref[k])
                ++torn;
    }
    ui.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(blocks, 0);
}

// Once set up, a block allocates nothing, whatever the parameters, audition, state hand-over
// and block sizes (longer than the prepared size included).
TEST(EqProcessorCore, ProcessDoesNotAllocate)
{
    // Confirms first that the counter notices allocations; otherwise a count of 0 at the end would
    // prove nothing.
    ASSERT_TRUE(test::AllocationCounterWorks());
    auto core = Prepared(48000, 256);
    const std::vector<uint8_t> state = State(*core);
    std::vector<float> l(3000), r(3000);
    std::vector<double> dl(3000), dr(3000);
    for (int i = 0; i < 3000; ++i) {
        l[i] = static_cast<float>(0.5 * std::sin(0.05 * i));
        r[i] = static_cast<float>(0.4 * std::sin(0.031 * i));
        dl[i] = l[i];
        dr[i] = r[i];
    }
    const int32_t sizes[] = {1, 5, 64, 256, 3000};
    // Created after all vectors and the core, so their allocations stay out of the count. From
    // here on setState, requestAudition and setParameter are covered as well as process.
    const test::AllocationCounter counter;
    uint32_t seed = 3;
    for (int k = 0; k < 60; ++k) {
        // The periods 11, 7, 13, 5 and 2 share no factor, so state, audition, editor, block size
        // and sample type meet in changing combinations over the 60 rounds.
        if (k % 11 == 0)
            ASSERT_TRUE(core->setState(state.data(), state.size()));
        if (k % 7 == 0)
            core->requestAudition(k % 9);
        core->setEditorOpen(k % 13 < 9);
        core->beginBlock();
        for (uint32_t id : EqRegisteredIds) {
            // A small generator without memory of its own beyond the seed. Shifting by 8 leaves 24
            // bits, and dividing by 2^24 - 1 = 16777215 maps them to 0 to 1 with both ends
            // included.
            seed = seed * 1664525u + 1013904223u;
            core->setParameter(id, (seed >> 8) / 16777215.0);
        }
        const int32_t n = sizes[k % 5];
        if (k % 2) {
            const float* in[2] = {l.data(), r.data()};
            float* out[2] = {l.data(), r.data()};
            core->process(in, 2, out, 2, n, true);
        } else {
            const double* in[2] = {dl.data(), dr.data()};
            double* out[2] = {dl.data(), dr.data()};
            // Even rounds run in double. Those divisible by 4 have one input channel against two
            // outputs, the others two, so the mono path is counted too.
            core->process(in, k % 4 ? 2 : 1, out, 2, n, k % 3 == 0);
        }
    }
    EXPECT_EQ(counter.count(), 0);
}

}  // namespace
}  // namespace qelmar::eq

namespace qelmar::eq {
namespace {

// Parameter values by plain units, for the switching table.
struct Set {
    uint32_t id;
    double plain;
};

double ToNormalized(const Set& s)
{
    return EqPlainToNormalized(s.id, s.plain);
}

// A switch writes just the ids listed for the side it moves to. Both sides must therefore name the
// same ids: one missing from a side would keep the other side's value and the core would not come
// back to the first setting.
struct SwitchCase {
    const char* name;
    std::vector<Set> base;  // applied once, before either setting
    std::vector<Set> a;
    std::vector<Set> b;
};

// The fixed seed makes every call with the same arguments return the same noise, so held and
// switching runs hear identical input and their peaks can be compared. Channel 0 is filled
// completely before channel 1.
std::vector<std::vector<double>> SwitchNoise(int n, double amp)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> d(-amp, amp);
    std::vector<std::vector<double>> x(2, std::vector<double>(n));
    for (auto& ch : x)
        for (double& v : ch)
            v = d(rng);
    return x;
}

// One block of the stereo input from `off` through the core, in place in l and r (their size).
void ProcessSlice(EqProcessorCore& core, const std::vector<std::vector<double>>& input, int off,
                  std::vector<double>& l, std::vector<double>& r)
{
    // The block length comes from l, and r must have the same size. The caller also has to keep
    // off + block within the input, as nothing is checked here; the buffers are reused from slice
    // to slice.
    const int block = static_cast<int>(l.size());
    std::copy(input[0].begin() + off, input[0].begin() + off + block, l.begin());
    std::copy(input[1].begin() + off, input[1].begin() + off + block, r.begin());
    const double* in[2] = {l.data(), r.data()};
    double* out[2] = {l.data(), r.data()};
    core.beginBlock();
    core.process(in, 2, out, 2, block, false);
}

// Output peak in dBFS after the first 0.1 s: the settings switch between a and b every
// `period` samples (0: a held still; -1: b held still).
double SwitchPeakDb(const SwitchCase& c, const std::vector<std::vector<double>>& input, int period)
{
    const int block = 64;
    auto core = Prepared(48000, block);
    // The order counts: the base goes first, so a setting that names the same id replaces the
    // base's value.
    for (const Set& s : c.base)
        core->setParameter(s.id, ToNormalized(s));
    const std::vector<Set>& first = period < 0 ? c.b : c.a;
    for (const Set& s : first)
        core->setParameter(s.id, ToNormalized(s));
    // Settle the held setting before measuring.
    core->setActive(true);
    const int n = static_cast<int>(input[0].size());
    std::vector<double> l(block), r(block);
    double peak = 0.0;
    bool onB = period < 0;
    for (int off = 0, k = 0; off + block <= n; off += block, ++k) {
        // Switching is possible at block borders only, so the period should be a multiple of 64.
        // With a period of 64, block 0 plays a, block 1 plays b, block 2 plays a again; k > 0
        // keeps the first block on the starting side.
        if (period > 0 && k > 0 && (off % period) == 0) {
            onB = !onB;
            for (const Set& s : onB ? c.b : c.a)
                core->setParameter(s.id, ToNormalized(s));
        }
        ProcessSlice(*core, input, off, l, r);
        // 4800 samples are 0.1 s at 48 kHz. Leaving them out keeps the filters' first response to
        // the noise out of the peak.
        if (off >= 4800)
            for (int i = 0; i < block; ++i)
                peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    }
    // The lower limit keeps the logarithm finite for complete silence: 1e-30 becomes -600 dB.
    return 20.0 * std::log10(std::max(peak, 1e-30));
}

// Demanding on purpose in its values: two bells at +24 dB with Q 18, at 2649 and 40 Hz, next to
// wide shelves. Sharp filters store much energy, so an abrupt change among them shows up as a loud
// peak.
const std::vector<Set> kSwitchMix = {
    {EqBandOnId(0), 1},
    {EqBandTypeId(0), kEqBell},
    {EqBandFreqId(0), 120},
    {EqBandGainId(0), 9},
    {EqBandQId(0), 4},
    {EqBandOnId(1), 1},
    {EqBandTypeId(1), kEqHighShelf},
    {EqBandFreqId(1), 6000},
    {EqBandGainId(1), -12},
    {EqBandQId(1), 0.7},
    {EqBandOnId(2), 1},
    {EqBandTypeId(2), kEqLowShelf},
    {EqBandFreqId(2), 300},
    {EqBandGainId(2), 18},
    {EqBandQId(2), 2},
    {EqBandOnId(3), 1},
    {EqBandTypeId(3), kEqBell},
    {EqBandFreqId(3), 2649},
    {EqBandGainId(3), 24},
    {EqBandQId(3), 18},
    {EqBandOnId(4), 1},
    {EqBandTypeId(4), kEqBell},
    {EqBandFreqId(4), 40},
    {EqBandGainId(4), 24},
    {EqBandQId(4), 18},
};

// Moving between two settings every 64 samples is never more than 3 dB louder than the
// louder of the two held still: shape changes, solo, mute, on/off, jumps of frequency,
// gain and Q, output and auto gain.
TEST(EqProcessorCore, SwitchingSettingsStaysNearTheLouder)
{
    const auto input = SwitchNoise(48000, 0.1);
    auto type = [](int b, int t) { return Set{EqBandTypeId(b), static_cast<double>(t)}; };
    auto freq = [](int b, double f) { return Set{EqBandFreqId(b), f}; };
    auto gain = [](int b, double g) { return Set{EqBandGainId(b), g}; };
    auto q = [](int b, double v) { return Set{EqBandQId(b), v}; };
    // Each case changes just what it lists and takes the rest from the mix. In the case of the
    // bell against low cut 48, band 3 keeps its 2649 Hz, +24 dB and Q 18 while its type alone
    // alternates.
    const SwitchCase cases[] = {
        {"output, auto gain and solo",
         kSwitchMix,
         {{kEqOutputId, 14.7}, {kEqAutoGainId, 1}, {EqSoloId(3), 0}},
         {{kEqOutputId, 3.4}, {kEqAutoGainId, 0}, {EqSoloId(3), 1}}},
        {"low shelf / notch, 2649 / 20 Hz",
         kSwitchMix,
         {type(2, kEqLowShelf), freq(2, 2649)},
         {type(2, kEqNotch), freq(2, 20)}},
        {"bell +24 Q18 / low cut 48", kSwitchMix, {type(3, kEqBell)}, {type(3, kEqLowCut48)}},
        {"flat tilt / high cut 48",
         kSwitchMix,
         {type(1, kEqFlatTilt), gain(1, 24)},
         {type(1, kEqHighCut48), gain(1, 24)}},
        {"tilt / all pass", kSwitchMix, {type(2, kEqTilt)}, {type(2, kEqAllPass)}},
        {"low cut 12 / band pass", kSwitchMix, {type(4, kEqLowCut12)}, {type(4, kEqBandPass)}},
        {"mute", kSwitchMix, {{EqMuteId(4), 0}}, {{EqMuteId(4), 1}}},
        {"solo", kSwitchMix, {{EqSoloId(0), 0}}, {{EqSoloId(0), 1}}},
        {"band on / off", kSwitchMix, {{EqBandOnId(4), 1}}, {{EqBandOnId(4), 0}}},
        {"frequency 20 / 20000 Hz at +24 dB Q18", kSwitchMix, {freq(3, 20)}, {freq(3, 20000)}},
        {"gain -24 / +24 dB at Q18", kSwitchMix, {gain(3, -24)}, {gain(3, 24)}},
        {"Q 0.1 / 18", kSwitchMix, {q(3, 0.1)}, {q(3, 18)}},
        {"output -24 / +24 dB", kSwitchMix, {{kEqOutputId, -24}}, {{kEqOutputId, 24}}},
        {"auto gain", kSwitchMix, {{kEqAutoGainId, 0}}, {{kEqAutoGainId, 1}}},
    };
    // Three runs over the same noise: a held, b held, and a change in every 64-sample block. The
    // limit of 3 dB is a factor of about 1.41 over the louder of the two held peaks.
    for (const SwitchCase& c : cases) {
        const double a = SwitchPeakDb(c, input, 0), b = SwitchPeakDb(c, input, -1);
        const double moving = SwitchPeakDb(c, input, 64);
        EXPECT_LE(moving, std::max(a, b) + 3.0) << c.name << ": held " << a << " / " << b << " dBFS";
    }
}

// Random settings of every band switched every 64 samples: the output stays finite and
// within 24 dB of the louder setting held still (a filter that blows up passes both).
// Intermediate settings of a glide, or several bands changing at once, can be louder
// than either end, so this is a bound on faults rather than on loudness.
TEST(EqProcessorCore, RandomSwitchingNeverBlowsUp)
{
    const auto input = SwitchNoise(24000, 0.1);
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(0, 1);
    for (int trial = 0; trial < 60; ++trial) {
        SwitchCase c{"random", {}, {}, {}};
        // Which bands are on is drawn once per trial and belongs to the base, so it stays the same
        // on both sides; about 60 percent of the bands are on.
        for (int b = 0; b < 8; ++b)
            c.base.push_back({EqBandOnId(b), u(rng) < 0.6 ? 1.0 : 0.0});
        for (auto* side : {&c.a, &c.b}) {
            for (int b = 0; b < 8; ++b) {
                // Types 0 to 13 are equally likely. Frequency and Q are spread evenly on a
                // logarithmic scale: a draw of 0.5 gives 20 * 1000^0.5 = 632 Hz and 0.1 * 180^0.5
                // = 1.34, with ranges up to 20 kHz and 18. The sequence depends on the number and
                // order of draws, so adding one changes all later trials.
                side->push_back({EqBandTypeId(b), std::floor(u(rng) * 14)});
                side->push_back({EqBandFreqId(b), 20 * std::pow(1000, u(rng))});
                side->push_back({EqBandGainId(b), -24 + 48 * u(rng)});
                side->push_back({EqBandQId(b), 0.1 * std::pow(180, u(rng))});
                side->push_back({EqSoloId(b), u(rng) < 0.1 ? 1.0 : 0.0});
                side->push_back({EqMuteId(b), u(rng) < 0.1 ? 1.0 : 0.0});
            }
            side->push_back({kEqOutputId, -24 + 48 * u(rng)});
            side->push_back({kEqAutoGainId, u(rng) < 0.5 ? 1.0 : 0.0});
        }
        const double a = SwitchPeakDb(c, input, 0), b = SwitchPeakDb(c, input, -1);
        const double moving = SwitchPeakDb(c, input, 64);
        ASSERT_TRUE(std::isfinite(moving)) << trial;
        EXPECT_LE(moving, std::max(a, b) + 24.0) << "trial " << trial << ": held " << a << " / " << b << " dBFS";
    }
}

// Peaks (dBFS) of the 10 ms windows from `from` on, with the settings switched once from
// `first` to `second` at sample `switchAt` (-1: `first` held still).
std::vector<double> WindowPeaksDb(double fs, const std::vector<Set>& base, const std::vector<Set>& first,
                                  const std::vector<Set>& second, int switchAt, int from,
                                  const std::vector<std::vector<double>>& input)
{
    // Unlike SwitchPeakDb this changes settings once and keeps the peak of each window apart, so a
    // short burst can be told from the level around it.
    const int block = 64;
    auto core = Prepared(fs, block);
    for (const Set& s : base)
        core->setParameter(s.id, ToNormalized(s));
    for (const Set& s : first)
        core->setParameter(s.id, ToNormalized(s));
    core->setActive(true);  // held from the start: no glide
    const int n = static_cast<int>(input[0].size());
    // 441, 480 or 960 samples at the three rates used. The window need not be a whole number of
    // blocks, so it is counted by samples below.
    const int window = static_cast<int>(std::lround(0.01 * fs));
    std::vector<double> peaks;
    std::vector<double> l(block), r(block);
    double peak = 0.0;
    int filled = 0;
    for (int off = 0; off + block <= n; off += block) {
        // The comparison works on block starts, so switchAt has to be a multiple of 64 or the
        // switch would not happen at all. -1 matches no block and leaves the first setting in
        // place.
        if (off == switchAt)
            for (const Set& s : second)
                core->setParameter(s.id, ToNormalized(s));
        ProcessSlice(*core, input, off, l, r);
        for (int i = 0; i < block; ++i) {
            if (off + i < from)
                continue;
            peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
            // Windows are counted from sample `from` and run across block borders. A last window
            // that does not fill up is dropped.
            if (++filled == window) {
                peaks.push_back(20.0 * std::log10(std::max(peak, 1e-30)));
                peak = 0.0;
                filled = 0;
            }
        }
    }
    return peaks;
}

// Several parameters switched in one block (A/B, undo, a preset, an automation snapshot):
// after the switch no 10 ms window peaks more than 7 dB over the louder of the two settings
// held still, at three rates and in both directions. The run-state fades, the cross-fades of
// shape and the glide of output and auto gain move together.
TEST(EqProcessorCore, OneSwitchOfManySettingsStaysNearTheLouder)
{
    auto on = [](int b, bool v) { return Set{EqBandOnId(b), v ? 1.0 : 0.0}; };
    auto type = [](int b, int t) { return Set{EqBandTypeId(b), static_cast<double>(t)}; };
    auto solo = [](int b, bool v) { return Set{EqSoloId(b), v ? 1.0 : 0.0}; };
    auto mute = [](int b, bool v) { return Set{EqMuteId(b), v ? 1.0 : 0.0}; };
    // Switches the band on along with its shape. Bands not named in a base keep the core's
    // defaults.
    auto band = [](int b, int t, double f, double g, double q) {
        return std::vector<Set>{{EqBandOnId(b), 1},
                                {EqBandTypeId(b), static_cast<double>(t)},
                                {EqBandFreqId(b), f},
                                {EqBandGainId(b), g},
                                {EqBandQId(b), q}};
    };
    // Appends the lists in the order given. They are applied in that order too, so for a repeated
    // id the later entry wins.
    auto join = [](std::initializer_list<std::vector<Set>> parts) {
        std::vector<Set> all;
        for (const auto& p : parts)
            all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    const Set autoOn{kEqAutoGainId, 1}, autoOff{kEqAutoGainId, 0};
    auto out = [](double db) { return Set{kEqOutputId, db}; };
    const Set invert{kEqPhaseInvertId, 1}, upright{kEqPhaseInvertId, 0};
    // Band settings the pairs run over: the defaults, a mix of moderate bells and shelves, cuts.
    const std::vector<Set> defaults;
    const std::vector<Set> mix =
        join({band(0, kEqLowCut24, 35, 0, 0.7), band(1, kEqLowShelf, 110, 3, 0.7), band(2, kEqBell, 250, 4, 1),
              band(3, kEqBell, 1200, -3, 1.4), band(4, kEqBell, 3500, 3, 2), band(5, kEqHighShelf, 9000, 2, 0.7)});
    const std::vector<Set> cuts = join({band(0, kEqLowCut48, 300, 0, 0.7), band(1, kEqBell, 900, -9, 2),
                                        band(4, kEqHighShelf, 7000, 6, 0.7), band(7, kEqHighCut12, 12000, 0, 0.7)});
    const SwitchCase cases[] = {
        {"soloed high cut 24, auto gain, +14.7 dB / high shelf, +3.4 dB",
         mix,
         {type(2, kEqHighCut24), solo(2, true), autoOn, out(14.7)},
         {type(2, kEqHighShelf), solo(2, false), autoOff, out(3.4)}},
        {"same, default bands",
         defaults,
         {type(2, kEqHighCut24), solo(2, true), autoOn, out(14.7)},
         {type(2, kEqHighShelf), solo(2, false), autoOff, out(3.4)}},
        {"narrow band pass on, auto gain, +18 dB / off, 0 dB",
         join({mix, band(6, kEqBandPass, 1000, 0, 18)}),
         {on(6, true), autoOn, out(18)},
         {on(6, false), autoOff, out(0)}},
        {"high cut 48 at 300 Hz, auto gain, +6 dB / muted, -3 dB",
         join({defaults, band(5, kEqHighCut48, 300, 0, 0.7)}),
         {mute(5, false), autoOn, out(6)},
         {mute(5, true), autoOff, out(-3)}},
        {"band pass soloed, inverted, +12 dB / no solo, upright, -6 dB",
         join({cuts, band(6, kEqBandPass, 150, 0, 6)}),
         {solo(6, true), on(6, true), invert, out(12)},
         {solo(6, false), on(6, false), upright, out(-6)}},
        {"notch, two bands on, +6 dB / high cut 48 at 300 Hz, bands off, auto gain, +12 dB",
         join({mix, band(6, kEqNotch, 300, 0, 2)}),
         {type(6, kEqNotch), on(0, true), on(1, true), autoOff, out(6)},
         {type(6, kEqHighCut48), on(0, false), on(1, false), autoOn, out(12)}},
        {"on, mute, solo, type, output, auto gain and phase at once",
         join({cuts, band(2, kEqBell, 400, 12, 1), band(6, kEqBandPass, 150, 0, 6)}),
         {on(1, false), mute(4, true), on(6, true), solo(6, true), type(2, kEqAllPass), autoOn, invert, out(16)},
         {on(1, true), mute(4, false), on(6, false), solo(6, false), type(2, kEqBell), autoOff, upright, out(-4)}},
        {"band pass Q 18 at 200 Hz soloed, auto gain, +12 dB / bell Q 1 at 8 kHz, 0 dB",
         mix,
         {type(2, kEqBandPass), {EqBandQId(2), 18}, {EqBandFreqId(2), 200}, solo(2, true), autoOn, out(12)},
         {type(2, kEqBell), {EqBandQId(2), 1}, {EqBandFreqId(2), 8000}, solo(2, false), autoOff, out(0)}},
    };
    for (const double fs : {44100.0, 48000.0, 96000.0}) {
        const int total = static_cast<int>(0.5 * fs);
        // The integer division rounds down to a block start: at 44.1 kHz 8820 becomes 137 * 64 =
        // 8768, while 9600 and 19200 already fit. The 0.2 s before it let the filters settle, and
        // what follows holds 30 full windows at each rate.
        const int switchAt = static_cast<int>(0.2 * fs) / 64 * 64;
        const auto input = SwitchNoise(total, 0.5);
        for (const SwitchCase& c : cases) {
            for (const bool forward : {true, false}) {
                const std::vector<Set>& first = forward ? c.a : c.b;
                const std::vector<Set>& second = forward ? c.b : c.a;
                double louder = -1e9;
                // The held runs are measured from the same sample as the switched one, on the same
                // input, so their windows cover the same stretch of noise. The louder of all their
                // windows is the reference.
                for (const auto* held : {&first, &second})
                    for (double p : WindowPeaksDb(fs, c.base, *held, {}, -1, switchAt, input))
                        louder = std::max(louder, p);
                double worst = -1e9;
                for (double p : WindowPeaksDb(fs, c.base, first, second, switchAt, switchAt, input))
                    worst = std::max(worst, p);
                // 7 dB is a factor of about 2.24 in amplitude. The message gives the excess and
                // the reference level, so a failure shows how far over the limit it was, in which
                // direction and at which rate.
                EXPECT_LE(worst, louder + 7.0)
                    << c.name << (forward ? ", a to b" : ", b to a") << " at " << fs << " Hz: " << worst - louder
                    << " dB over the louder held (" << louder << " dBFS)";
            }
        }
    }
}

}  // namespace
}  // namespace qelmar::eq
