/*
 * Drives the processor core the way a host does: setup, then per block beginBlock, parameter
 * points and process, with whole states arriving through setState. A parameter point is stored
 * first and reaches the engine when the core rebuilds, while a state waits for the next beginBlock
 * or setup. The tests read both sides, the stored normalized values and the engine's derived ones,
 * to pin that timing. Others compare rendered blocks exactly, race setState against processing,
 * and count allocations while audio runs.
 */
#include "framework/tests/alloc_counter.h"
#include "maximizer/max_processor_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

namespace qelmar::maximizer {
namespace {

const double kPi = std::acos(-1.0);

// Builds a state stream by hand: a 4-byte version, then 8 bytes per value in the machine's byte
// order. Seven values give 4 + 56 = 60 bytes.
std::vector<uint8_t> Stream(const std::vector<double>& values, int32_t version = 1)
{
    std::vector<uint8_t> s(4 + 8 * values.size());
    std::memcpy(s.data(), &version, 4);
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(s.data() + 4 + 8 * i, &values[i], 8);
    return s;
}

// Owns the sample storage of one block and the channel pointer arrays that the buses refer to. A
// copy's pointers would still lead to the original's samples, so a block is built in place and
// used there.
template <typename T>
struct Block {
    std::vector<std::vector<T>> in, out;
    std::vector<const T*> inPtr;
    std::vector<T*> outPtr;

    // The phase lets consecutive blocks continue one sine without a jump. Each channel has its own
    // frequency and start angle, so swapped or duplicated channels would show.
    Block(int inCh, int outCh, int n, double level = 0.5, int phase = 0) : in(inCh), out(outCh)
    {
        for (int c = 0; c < inCh; ++c) {
            in[c].resize(n);
            for (int i = 0; i < n; ++i)
                in[c][i] = static_cast<T>(level * std::sin(0.01 * (i + phase) * (c + 1) + c));
            // Taken after the resize, since resizing may move the samples.
            inPtr.push_back(in[c].data());
        }
        for (int c = 0; c < outCh; ++c) {
            // -99 lies far outside the signal, so a sample that still holds it was not written.
            out[c].assign(n, static_cast<T>(-99));
            outPtr.push_back(out[c].data());
        }
    }
    // The result only points into this block and must not outlive it.
    MaxBuses<T> buses() const
    {
        MaxBuses<T> b;
        b.hasInput = b.hasOutput = true;
        b.in = inPtr.data();
        b.inChannels = static_cast<int32_t>(inPtr.size());
        b.out = outPtr.data();
        b.outChannels = static_cast<int32_t>(outPtr.size());
        return b;
    }
};

TEST(MaxProcessorCore, FreshProcessorDefaults)
{
    MaxProcessorCore core;
    uint8_t state[kMaxStateSize];
    core.writeState(state);
    // Normalized defaults in id order; the ceiling is 11/12, compared byte for byte in the stream.
    const std::vector<double> want = {0, 0.25, 0.5, 0.9166666666666666, 0.5, 1, 0};
    EXPECT_EQ(std::vector<uint8_t>(state, state + kMaxStateSize), Stream(want));
    for (uint32_t id = 7; id < 10; ++id)
        EXPECT_EQ(core.normalized(id), 0.0);
    // Before any setup the core already behaves as at 44.1 kHz: this is the latency for that rate,
    // and 100 ms of release below is 4410 samples.
    EXPECT_EQ(core.latencySamples(), 127u);
    const MaxEngine& e = core.engine();
    EXPECT_EQ(e.gainLin, 1.0);
    EXPECT_EQ(e.character, 0.25);
    EXPECT_EQ(e.drive, 1.75);
    EXPECT_EQ(e.width, 1.0);
    EXPECT_DOUBLE_EQ(e.ceilingDb, -1.0);
    EXPECT_DOUBLE_EQ(e.limiter.releaseCoef, std::exp(-1.0 / 4410.0));
    EXPECT_TRUE(e.limiter.truePeak && e.referenceLimiter.truePeak);
    EXPECT_FALSE(core.bypass() || e.bypass || e.limiter.bypass);
}

// Rates that are zero, negative or NaN end up with the 48 kHz latency, and setup still succeeds.
// Activation must leave the latency as setup reported it.
TEST(MaxProcessorCore, LatencyFollowsSetup)
{
    const struct {
        double fs;
        uint32_t latency;
    } cases[] = {{44100, 127}, {48000, 135}, {96000, 231}, {0, 135}, {-44100, 135}, {NAN, 135}};
    for (const auto& c : cases) {
        MaxProcessorCore core;
        ASSERT_TRUE(core.setup(c.fs, 512));
        EXPECT_EQ(core.latencySamples(), c.latency) << c.fs;
        core.activate();
        EXPECT_EQ(core.latencySamples(), c.latency) << c.fs;
    }
}

TEST(MaxProcessorCore, ParameterMapping)
{
    MaxProcessorCore core;
    core.setup(48000, 512);
    // A reference, not a copy, so each rebuild below is visible through it.
    const MaxEngine& e = core.engine();
    // A point reaches the engine when the block's points are applied (process does it).
    core.setParameter(kMaxGain, 0.5);
    EXPECT_EQ(e.gainLin, 1.0);
    core.rebuildIfDirty();
    EXPECT_DOUBLE_EQ(e.gainLin, std::pow(10.0, 12.0 / 20.0));
    core.setParameter(kMaxCharacter, 1.0);
    core.rebuildIfDirty();
    EXPECT_EQ(e.character, 1.0);
    // With 1.75 at the default 0.25, this fits drive = 1 + 3 * character.
    EXPECT_EQ(e.drive, 4.0);
    core.setParameter(kMaxWidth, 0.75);
    core.rebuildIfDirty();
    // 0.75 of the 0..200 % range is 150 %, a factor of 1.5.
    EXPECT_EQ(e.width, 1.5);
    core.setParameter(kMaxCeiling, 0.5);
    core.rebuildIfDirty();
    // -12 + 0.5 * 12 = -6 dB. The main and the reference limiter must get the same ceiling, as
    // they do for release, true peak and bypass.
    EXPECT_EQ(e.ceilingDb, -6.0);
    EXPECT_EQ(e.limiter.ceilingDb, -6.0);
    EXPECT_EQ(e.referenceLimiter.ceilingDb, -6.0);
    core.setParameter(kMaxRelease, 0.5);  // 100 ms at 48 kHz
    core.rebuildIfDirty();
    EXPECT_DOUBLE_EQ(e.limiter.releaseCoef, std::exp(-1.0 / 4800.0));
    EXPECT_DOUBLE_EQ(e.referenceLimiter.releaseCoef, std::exp(-1.0 / 4800.0));
    // Switches take a continuous value: 0.4 reads as off, and 0.6 for bypass below reads as on.
    core.setParameter(kMaxTruePeak, 0.4);
    core.rebuildIfDirty();
    EXPECT_FALSE(e.limiter.truePeak || e.referenceLimiter.truePeak);
    core.setParameter(kMaxBypass, 0.6);
    core.rebuildIfDirty();
    EXPECT_TRUE(core.bypass() && e.bypass && e.limiter.bypass && e.referenceLimiter.bypass);

    // Clamped, NaN ignored, meters and unknown ids ignored.
    core.setParameter(kMaxGain, 1.7);
    core.rebuildIfDirty();
    EXPECT_EQ(core.normalized(kMaxGain), 1.0);
    core.setParameter(kMaxWidth, -3.0);
    core.rebuildIfDirty();
    EXPECT_EQ(e.width, 0.0);
    // NaN must leave the previous 1.0 in place instead of being clamped to one of the ends.
    core.setParameter(kMaxGain, std::nan(""));
    core.rebuildIfDirty();
    EXPECT_EQ(core.normalized(kMaxGain), 1.0);
    for (uint32_t id : {7u, 8u, 9u, 10u, 0xFFFFFFFFu}) {
        core.setParameter(id, 0.7);
        core.rebuildIfDirty();
    }
    for (uint32_t id = 7; id < 10; ++id)
        EXPECT_EQ(core.normalized(id), 0.0);

    // The release coefficients follow a new rate.
    core.setup(96000, 512);
    // 100 ms at 96 kHz is 9600 samples. The width of 0 set earlier survives, so a second setup
    // recomputes coefficients without resetting parameters.
    EXPECT_DOUBLE_EQ(e.limiter.releaseCoef, std::exp(-1.0 / 9600.0));
    EXPECT_EQ(e.width, 0.0);
}

// Several points in one block rebuild the engine once, before the block renders: the output is
// bit for bit that of a core taking the block's final values whole at its start.
TEST(MaxProcessorCore, SeveralPointsInOneBlock)
{
    struct Point {
        uint32_t id;
        double value;
    };
    // The first block sets gain twice, so the later 0.8 has to win. The last two switch bypass on
    // and off again, carrying engine state across both changes.
    const Point blocks[][4] = {
        {{kMaxGain, 0.5}, {kMaxCharacter, 0.7}, {kMaxGain, 0.8}, {kMaxRelease, 0.1}},
        {{kMaxWidth, 0.9}, {kMaxCeiling, 0.4}, {kMaxTruePeak, 0.0}, {kMaxCharacter, 0.3}},
        {{kMaxBypass, 1.0}, {kMaxGain, 0.2}, {kMaxRelease, 0.9}, {kMaxWidth, 0.1}},
        {{kMaxBypass, 0.0}, {kMaxTruePeak, 1.0}, {kMaxCeiling, 0.95}, {kMaxGain, 1.0}},
    };
    MaxProcessorCore points, whole;
    points.setup(48000, 512);
    whole.setup(48000, 512);
    int phase = 0;
    for (const auto& block : blocks) {
        Block<float> a(2, 2, 400, 0.7, phase), b(2, 2, 400, 0.7, phase);
        phase += 400;
        points.beginBlock();
        for (const Point& p : block)
            points.setParameter(p.id, p.value);
        uint8_t state[kMaxStateSize];
        // Stored values are current right after setParameter, even though the engine is not
        // rebuilt yet, so this state holds the block's final values. The second core must take it
        // in beginBlock before it renders.
        points.writeState(state);
        ASSERT_TRUE(whole.setState(state, sizeof state));
        whole.beginBlock();
        const MaxBlockResult ra = points.process(a.buses(), 400);
        const MaxBlockResult rb = whole.process(b.buses(), 400);
        // Bytes are compared, not values, so even a difference in the last bit or in the sign of a
        // zero fails.
        EXPECT_EQ(0, std::memcmp(&ra.meters, &rb.meters, sizeof ra.meters));
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ(0, std::memcmp(a.out[c].data(), b.out[c].data(), 400 * sizeof(float)));
    }
}

TEST(MaxProcessorCore, MeterMapping)
{
    struct Case {
        double reductionDb, inPeak, outPeak;
        bool bypass;
        MaxOutputMeters want;
    };
    // Peak meters map -48..+6 dB, a span of 54 dB, to 0..1. A peak of 0.5 is about -6.02 dB, so
    // (-6.02 + 48) / 54 is about 0.777.
    const double out6 = (20 * std::log10(0.5) + 48) / 54;
    // Gain reduction is divided by 24 dB: 12 gives 0.5 and 30 stops at 1. Bypass shows no
    // reduction and repeats the input peak as output. A peak of 4.0 is about +12 dB and stops at
    // 1, while zero and 1e-9 (-180 dB) both give 0, so log10(0) never reaches the meter.
    const Case cases[] = {
        {12.0, 1.0, 0.5, false, {0.5, 48.0 / 54, out6}},
        {12.0, 1.0, 0.5, true, {0.0, 48.0 / 54, 48.0 / 54}},
        {30.0, 4.0, 0.0, false, {1.0, 1.0, 0.0}},
        {0.0, 0.0, 1e-9, false, {0.0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        const MaxOutputMeters m = MaxComputeMeters(c.reductionDb, c.inPeak, c.outPeak, c.bypass);
        EXPECT_NEAR(m.gainReduction, c.want.gainReduction, 1e-12);
        EXPECT_NEAR(m.inputPeak, c.want.inputPeak, 1e-12);
        EXPECT_NEAR(m.outputPeak, c.want.outputPeak, 1e-12);
    }
}

TEST(MaxProcessorCore, SetStateHandsOverAtNextBlock)
{
    MaxProcessorCore core;
    core.setup(48000, 256);
    const std::vector<double> values = {0.5, 0.0, 0.25, 0.5, 1.0, 0.0, 1.0};
    const auto bytes = Stream(values);
    ASSERT_TRUE(core.setState(bytes.data(), bytes.size()));
    uint8_t state[kMaxStateSize];
    core.writeState(state);
    EXPECT_EQ(std::vector<uint8_t>(state, state + kMaxStateSize), bytes);  // getState sees it at once
    EXPECT_EQ(core.engine().character, 0.25);                              // the engine only at the next block
    core.beginBlock();
    EXPECT_EQ(core.engine().character, 0.0);
    EXPECT_EQ(core.engine().width, 0.5);
    EXPECT_TRUE(core.bypass());
    for (int i = 0; i < kMaxWritableCount; ++i)
        EXPECT_EQ(core.normalized(i), values[i]);

    // Refused streams change nothing.
    auto shortStream = Stream({0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1});
    // One byte short of 60, so the last value is incomplete.
    shortStream.pop_back();
    auto nanStream = Stream({0.1, 0.1, std::nan(""), 0.1, 0.1, 0.1, 0.1});
    EXPECT_FALSE(core.setState(shortStream.data(), shortStream.size()));
    EXPECT_FALSE(core.setState(nanStream.data(), nanStream.size()));
    EXPECT_FALSE(core.setState(nullptr, 0));
    // A refused stream must not stay pending either; this is the call that would pick it up.
    core.beginBlock();
    core.writeState(state);
    EXPECT_EQ(std::vector<uint8_t>(state, state + kMaxStateSize), bytes);

    // A state given while processing is off reaches the engine at setup.
    MaxProcessorCore idle;
    ASSERT_TRUE(idle.setState(bytes.data(), bytes.size()));
    // No beginBlock here: setup itself must take the waiting state.
    idle.setup(44100, 128);
    EXPECT_EQ(idle.engine().width, 0.5);
}

// One thread keeps handing over states while this one processes. Each state holds a single
// repeated value, so a mixture of two shows up as unequal parameters.
TEST(MaxProcessorCore, SetStateIsNeverTornWhileProcessing)
{
    MaxProcessorCore core;
    core.setup(48000, 64);
    const std::vector<double> a = {0.1, 0.1, 0.1, 0.1, 0.1, 0.1, 0.1};
    const std::vector<double> b = {0.9, 0.9, 0.9, 0.9, 0.9, 0.9, 0.9};
    const auto sa = Stream(a), sb = Stream(b);
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (int i = 0; i < 20000; ++i) {
            const auto& s = (i & 1) ? sb : sa;
            core.setState(s.data(), s.size());
        }
        done = true;
    });
    int torn = 0, seen = 0;
    Block<float> block(2, 2, 16);
    // Runs between beginBlock and process. The defaults seen before the first hand-over start with
    // gain 0 and are skipped. The engine's gain is compared too, since stored values and engine
    // could come from different states: 0.9 must give 24 * 0.9 = 21.6 dB.
    auto check = [&] {
        const double first = core.normalized(0);
        if (first == 0.1 || first == 0.9) {
            ++seen;
            for (int i = 1; i < kMaxWritableCount; ++i)
                torn += core.normalized(i) != first;
            torn += std::fabs(core.engine().gainLin - std::pow(10.0, 24.0 * first / 20.0)) > 1e-12;
        }
    };
    while (!done.load()) {
        core.beginBlock();
        check();
        core.process(block.buses(), 16);
    }
    // After the join no newer state can arrive, so the next beginBlock must find the final one.
    // The last index, 19999, is odd and therefore sends the 0.9 state.
    ui.join();
    core.beginBlock();
    check();
    EXPECT_EQ(core.normalized(3), 0.9);  // the last state given wins
    EXPECT_EQ(torn, 0);
    // Without this the test could pass having compared nothing.
    EXPECT_GT(seen, 0);
}

TEST(MaxProcessorCore, BypassedAndSilentBlocks)
{
    MaxProcessorCore core;
    core.setup(48000, 512);
    core.setParameter(kMaxBypass, 1.0);
    // Full gain makes the bypass visible: any leak of the processing would change the samples. No
    // rebuild is called, so process has to apply both points itself.
    core.setParameter(kMaxGain, 1.0);
    Block<double> b(2, 2, 512, 1.5);
    const MaxBlockResult r = core.process(b.buses(), 512);
    ASSERT_TRUE(r.processed);
    EXPECT_EQ(r.meters.gainReduction, 0.0);
    EXPECT_EQ(r.meters.outputPeak, r.meters.inputPeak);
    // The input peaks near 1.5, about +3.5 dB, which is above the meter's 0 dB mark at 48/54.
    EXPECT_GT(r.meters.inputPeak, 48.0 / 54);
    // Bypass keeps the 135-sample latency, so toggling it does not shift the audio in time:
    // silence first, then the input bit for bit.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(b.out[c][i], i < 135 ? 0.0 : b.in[c][i - 135]);

    MaxProcessorCore quiet;
    quiet.setup(48000, 512);
    Block<float> s(2, 2, 512, 0.0);
    const MaxBlockResult q = quiet.process(s.buses(), 512);
    EXPECT_EQ(q.meters.gainReduction, 0.0);
    EXPECT_EQ(q.meters.inputPeak, 0.0);
    EXPECT_EQ(q.meters.outputPeak, 0.0);
}

TEST(MaxProcessorCore, BusShapes)
{
    MaxProcessorCore core;
    core.setup(48000, 256);
    // With 0 dB gain and the peak of 0.3 well under the -1 dB ceiling (about 0.89), nothing alters
    // the samples, so they can be compared exactly at a shift of 135.
    core.setParameter(kMaxCharacter, 0.0);  // a plain delay at this level
    // Mono pair, and a mono input feeding a stereo output: only channel 0 is written.
    Block<float> mono(1, 2, 256, 0.3);
    ASSERT_TRUE(core.process(mono.buses(), 256).processed);
    EXPECT_EQ(mono.out[0][200], mono.in[0][200 - 135]);
    EXPECT_EQ(mono.out[1][200], -99.0f);
    // Outputs beyond the second are not written.
    Block<float> wide(3, 3, 256, 0.3);
    core.process(wide.buses(), 256);
    EXPECT_EQ(wide.out[2][10], -99.0f);
    EXPECT_NE(wide.out[1][10], -99.0f);
    // No output bus, no samples: nothing happens, no meter points.
    Block<float> b(2, 2, 256, 0.3);
    MaxBuses<float> noOut = b.buses();
    noOut.hasOutput = false;
    EXPECT_FALSE(core.process(noOut, 256).processed);
    EXPECT_FALSE(core.process(b.buses(), 0).processed);
    EXPECT_EQ(b.out[0][0], -99.0f);
    // Zero channels: the limiters advance, nothing is written.
    MaxBuses<float> zero = b.buses();
    // The buffers stay attached, so an untouched output shows that the channel count decides. The
    // sample index must still move on by the full 256.
    zero.inChannels = 0;
    const int64_t before = core.engine().limiter.sampleIndex;
    EXPECT_TRUE(core.process(zero, 256).processed);
    EXPECT_EQ(core.engine().limiter.sampleIndex, before + 256);
    EXPECT_EQ(b.out[0][100], -99.0f);
}

TEST(MaxProcessorCore, FloatAndDoubleAgreeAndLongBlocksAreSliced)
{
    const int n = 5000;
    MaxProcessorCore wide, narrow, single;
    wide.setup(48000, 8192);
    // Processing 5000 samples with a maximum of 64 takes 79 pieces. The capacity stays 64
    // afterwards, and the piece boundaries must not show in output or meters.
    narrow.setup(48000, 64);  // a host block far above the declared maximum
    single.setup(48000, 8192);
    for (MaxProcessorCore* c : {&wide, &narrow, &single}) {
        c->setParameter(kMaxGain, 1.0);
        c->setParameter(kMaxCharacter, 0.3);
    }
    Block<double> d1(2, 2, n, 0.9), d2(2, 2, n, 0.9);
    Block<float> f(2, 2, n, 0.9);
    // The sines were computed in double, and the float block holds rounded copies. Without taking
    // those over, the inputs would differ before processing began.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            d1.in[c][i] = d2.in[c][i] = f.in[c][i];  // float-exact input for all three
    const MaxBlockResult rw = wide.process(d1.buses(), n);
    const MaxBlockResult rn = narrow.process(d2.buses(), n);
    const MaxBlockResult rf = single.process(f.buses(), n);
    EXPECT_EQ(narrow.blockCapacity(), 64);
    EXPECT_EQ(d1.out, d2.out);
    // Float output must be the double output rounded once at the end, so equality is exact.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(f.out[c][i], static_cast<float>(d1.out[c][i]));
    EXPECT_EQ(rw.meters.gainReduction, rn.meters.gainReduction);
    EXPECT_EQ(rw.meters.inputPeak, rn.meters.inputPeak);
    EXPECT_EQ(rw.meters.outputPeak, rn.meters.outputPeak);
    // Shows that the limiter was working; otherwise the equal reductions would prove little.
    EXPECT_GT(rw.meters.gainReduction, 0.0);
    EXPECT_EQ(rf.meters.gainReduction, rw.meters.gainReduction);
}

TEST(MaxProcessorCore, NonFiniteInputNeverPoisonsTheEngine)
{
    MaxProcessorCore core;
    core.setup(48000, 256);
    core.setParameter(kMaxCharacter, 1.0);
    Block<float> b(2, 2, 256, 0.8);
    // One NaN in the left channel and one infinity in the right, in the first block alone. They
    // are replaced after it, so the other 39 blocks check that nothing lingers in filters,
    // limiters or the gain loop.
    b.in[0][10] = std::nanf("");
    b.in[1][20] = INFINITY;
    for (int k = 0; k < 40; ++k) {
        core.process(b.buses(), 256);
        for (const auto& ch : b.out)
            for (float v : ch)
                ASSERT_TRUE(std::isfinite(v)) << k;
        b.in[0][10] = b.in[1][20] = 0.1f;
    }
    // The auto gain carries over from block to block, so a NaN in it would persist.
    EXPECT_TRUE(std::isfinite(core.engine().autoGainDb));
}

TEST(MaxProcessorCore, ProcessDoesNotAllocate)
{
    // If the counter did not register allocations, a count of zero below would mean nothing.
    ASSERT_TRUE(test::AllocationCounterWorks());
    MaxProcessorCore core;
    ASSERT_TRUE(core.setup(48000, 128));
    Block<float> f(2, 2, 1000, 1.2);
    Block<double> d(2, 2, 1000, 1.2);
    const auto state = Stream({0.3, 0.9, 0.7, 0.8, 0.1, 1.0, 0.0});
    core.setState(state.data(), state.size());  // hand-over taken inside the counted span
    // Buffers and state stream are built before this point, so their own allocations stay out of
    // the count.
    const test::AllocationCounter counter;
    uint32_t seed = 5;
    // Bypass goes on at k = 3, 10, 17 and 24, and release steps through 0 to 0.9, so rebuilds and
    // switching happen while counting. Float and double blocks alternate on one core.
    for (int k = 0; k < 30; ++k) {
        core.beginBlock();
        core.setParameter(kMaxBypass, k % 7 == 3 ? 1.0 : 0.0);
        core.setParameter(kMaxRelease, (k % 10) / 10.0);
        core.process(f.buses(), 1000);  // longer than the declared 128
        core.process(d.buses(), 77);
    }
    // Read now because the random values below overwrite it. The 0.9 expected at the end shows
    // that the state was really taken inside the counted span.
    const double character = core.engine().character;
    // Any value of every parameter, and blocks from one sample up.
    for (int k = 0; k < 40; ++k) {
        core.beginBlock();
        for (uint32_t id = 0; id < kMaxParamCount; ++id) {
            seed = seed * 1664525u + 1013904223u;
            // The upper 24 bits divided by 2^24 - 1 cover 0 to 1 with both ends included. Meter
            // ids get values too, which the core ignores.
            core.setParameter(id, (seed >> 8) / 16777215.0);
        }
        // Lengths run from 1 at k = 0 up to at most 1000, on both sides of the declared 128.
        core.process(f.buses(), 1 + (k * 97) % 1000);
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_EQ(character, 0.9);
}

}  // namespace
}  // namespace qelmar::maximizer
