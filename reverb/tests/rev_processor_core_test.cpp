/*
 * Drives RevProcessorCore as a host would: audio blocks go in with parameter queues and controller
 * events, and audio, output points and stored state come out. FakeParams and FakeEvents feed a
 * RevBlock, Sink collects the reported points, Audio32 owns the buffers, and RunBlock joins them
 * for one process() call. The order of calls within a test matters, because parameter values,
 * bypass, an armed learn and the controller map persist in the core from block to block. A stream
 * accepted by setState() waits until the next block, setupProcessing() or setActive(true) takes
 * it.
 */
#include "framework/tests/alloc_counter.h"
#include "reverb/rev_processor_core.h"
#include "reverb/tests/rev_test_util.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>
#include <vector>

namespace qelmar::reverb {
namespace {

struct Point {
    int32_t offset;
    double value;
};

struct Queue {
    int32_t id;
    std::vector<Point> points;
    // Makes point() return false although pointCount() still reports the points, so the core has
    // to check the result before using offset and value.
    bool failing = false;
};

class FakeParams : public RevParamInput {
public:
    std::vector<Queue> queues;
    int32_t queueCount() const override { return static_cast<int32_t>(queues.size()); }
    int32_t queueId(int32_t q) const override { return queues[q].id; }
    int32_t pointCount(int32_t q) const override { return static_cast<int32_t>(queues[q].points.size()); }
    bool point(int32_t q, int32_t i, int32_t& offset, double& value) const override
    {
        if (queues[q].failing)
            return false;
        offset = queues[q].points[i].offset;
        value = queues[q].points[i].value;
        return true;
    }
    // Appends a queue with a single point at offset 0. Calling it twice with the same id leaves
    // two queues, so a test that reuses the object clears queues first.
    void set(int32_t id, double value) { queues.push_back({id, {{0, value}}}); }
};

struct Cc {
    int32_t cc, value;
    // When false the event still counts in eventCount(), but controller() returns false and leaves
    // its outputs unset, like an event of another kind.
    bool isController = true;
};

class FakeEvents : public RevEventInput {
public:
    std::vector<Cc> events;
    int32_t eventCount() const override { return static_cast<int32_t>(events.size()); }
    bool controller(int32_t i, int32_t& cc, int32_t& value) const override
    {
        if (!events[i].isController)
            return false;
        cc = events[i].cc;
        value = events[i].value;
        return true;
    }
};

class Sink : public RevOutputSink {
public:
    std::vector<std::pair<int32_t, double>> points;
    void addPoint(int32_t id, double value) override { points.emplace_back(id, value); }
    // Points that are not meters.
    std::vector<std::pair<int32_t, double>> others() const
    {
        std::vector<std::pair<int32_t, double>> out;
        // Drops the tail meter (13) and ids 95 to 224, the two levels and the 128 spectrum bands.
        // Learn target and learned controller, 225 and 226, lie just above that range and stay in
        // the result.
        for (const auto& p : points)
            if (p.first != kRevTail && !(p.first >= kRevInputLevel && p.first <= kRevSpectrumFirst + 127))
                out.push_back(p);
        return out;
    }
};

// Stereo float32 audio for one block.
struct Audio32 {
    std::vector<float> inL, inR, outL, outR;
    const float* in[2];
    float* out[2];
    // The outputs start at 9.0, well outside the input noise, so a test can tell a channel that
    // was never written from one that was cleared or processed. The channels use neighbouring
    // seeds so that left and right differ and a swap would show.
    explicit Audio32(int n, uint32_t seed = 1)
        : inL(test::Noise(n, 0.5, seed)), inR(test::Noise(n, 0.5, seed + 1)), outL(n, 9.0f), outR(n, 9.0f)
    {
        in[0] = inL.data();
        in[1] = inR.data();
        out[0] = outL.data();
        out[1] = outR.data();
    }
    // The returned block points into this object's arrays, so the object must stay alive until
    // process() has returned. The channel counts may be lowered without changing the buffers.
    RevBlock block(int channelsIn = 2, int channelsOut = 2)
    {
        RevBlock b;
        b.numSamples = static_cast<int32_t>(inL.size());
        b.hasInputBus = b.hasOutputBus = true;
        b.inputChannels = channelsIn;
        b.outputChannels = channelsOut;
        b.in32 = in;
        b.out32 = out;
        return b;
    }
};

// Runs one block of fresh noise and discards the audio; a null params, events or sink means that
// the block has none. The seed is fixed, so repeated calls of one length feed the same samples.
void RunBlock(RevProcessorCore& core, const FakeParams* params, const FakeEvents* events, Sink* sink, int n = 64)
{
    Audio32 a(n);
    RevBlock b = a.block();
    b.params = params;
    b.events = events;
    b.output = sink;
    core.process(b);
}

TEST(RevProcessorCore, StartsAtTheTableDefaults)
{
    RevProcessorCore core;
    for (int i = 0; i < kRevParamCount; ++i)
        EXPECT_EQ(core.normalized(i), RevDefaultNormalized(i)) << i;
    EXPECT_FALSE(core.bypassed());
    // The engine already has a sample rate before setupProcessing() is called, so a core can
    // process or accept state without it.
    EXPECT_EQ(core.engine().sampleRate(), 44100.0);
    EXPECT_EQ(core.midiMap().midiMapCount, 0);
    core.setupProcessing(96000.0, 8);
    EXPECT_EQ(core.engine().sampleRate(), 96000.0);
    // A prepared size of 8 is raised to a scratch of 16, and the huge size below is cut to
    // kRevMaxScratchBlock, so the allocation stays bounded whatever the host announces. Sizes in
    // between, such as 64, are taken as they are.
    EXPECT_EQ(core.scratchCapacity(), 16);
    core.setupProcessing(48000.0, 1 << 30);
    EXPECT_EQ(core.scratchCapacity(), kRevMaxScratchBlock);
}

TEST(RevProcessorCore, ParameterQueues)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RevProcessorCore core;
    core.setupProcessing(48000.0, 512);
    FakeParams p;
    // All the queues go into one block, so an invalid one must neither stop the rest from being
    // applied nor disturb their values.
    p.queues.push_back({kRevSize, {{0, 0.1}, {10, 0.2}, {20, 0.9}}});  // the last point wins
    p.queues.push_back({kRevRt60, {{0, 1.7}}});                        // limited to 1
    p.queues.push_back({kRevDecayEqFirst, {{0, nan}}});                // NaN ignored
    p.queues.push_back({kRevTail, {{0, 0.7}}});                        // meters never from the host
    p.queues.push_back({kRevSpectrumFirst + 4, {{0, 0.7}}});           // spec_5
    // The learn target is set through setLearnTarget(); a queue for its id is ignored like those
    // of the other read-only rows.
    p.queues.push_back({kRevLearnTarget, {{0, 0.7}}});
    p.queues.push_back({kRevLearnedCc, {{0, 0.7}}});
    // 300 lies past the table but below the ids that carry controllers, so it matches neither and
    // is dropped.
    p.queues.push_back({300, {{0, 0.7}}});
    p.queues.push_back({-1, {{0, 0.7}}});               // missing queue
    p.queues.push_back({kRevWidth, {}});                // no points
    p.queues.push_back({kRevEarly, {{0, 0.9}}, true});  // getPoint fails
    p.queues.push_back({kRevMidiLearn, {{0, -2.0}}});   // limited to 0
    RunBlock(core, &p, nullptr, nullptr);
    EXPECT_EQ(core.normalized(kRevSize), 0.9);
    EXPECT_EQ(core.normalized(kRevRt60), 1.0);
    EXPECT_EQ(core.normalized(kRevDecayEqFirst), 0.0);
    EXPECT_EQ(core.normalized(kRevTail), 0.0);
    EXPECT_EQ(core.normalized(kRevSpectrumFirst + 4), 0.0);
    EXPECT_EQ(core.normalized(kRevLearnTarget), 0.0);
    EXPECT_EQ(core.normalized(kRevLearnedCc), 0.0);
    EXPECT_EQ(core.normalized(kRevWidth), RevDefaultNormalized(kRevWidth));
    EXPECT_EQ(core.normalized(kRevEarly), RevDefaultNormalized(kRevEarly));
    EXPECT_EQ(core.normalized(kRevMidiLearn), 0.0);
    // Several changes in one block give the settings of all of them.
    EXPECT_NEAR(core.engine().settings.size, 1 + 0.9 * 39, 1e-12);
    EXPECT_DOUBLE_EQ(core.engine().settings.rt60, 12.0);
}

TEST(RevProcessorCore, BypassPassesTheInputAndStillReportsMeters)
{
    RevProcessorCore core;
    core.setupProcessing(48000.0, 256);
    Sink warm;
    RunBlock(core, nullptr, nullptr, &warm, 256);  // some signal for the meters
    // Bypass leaves the meters at their last values, so they need a non-trivial reading first;
    // otherwise the later comparison would hold for a core that had just been reset.
    const RevMeterValues before = core.lastMeters();
    EXPECT_GT(before.inputLevel, 0.5);

    FakeParams p;
    p.set(kRevBypass, 1.0);
    // A different seed from the warm-up block, so matching output must come from this block's
    // input and not from audio kept from earlier.
    Audio32 a(256, 77);
    RevBlock b = a.block();
    b.params = &p;
    Sink sink;
    b.output = &sink;
    core.process(b);
    EXPECT_TRUE(core.bypassed());
    EXPECT_EQ(a.outL, a.inL);
    EXPECT_EQ(a.outR, a.inR);
    // 131 is one tail point, two level points and 128 spectrum points; a bypassed block still
    // sends them all.
    ASSERT_EQ(sink.points.size(), 131u);
    EXPECT_EQ(core.lastMeters().inputLevel, before.inputLevel);

    // 64-bit buffers: the input narrowed to float32 and widened again.
    std::vector<double> inL(100), inR(100), outL(100, 5.0), outR(100, 5.0);
    for (int i = 0; i < 100; ++i) {
        // The added 1e-12 is far below the spacing of float32 values near 0.1, about 7e-9, so the
        // narrowing is visible and passing the doubles straight through would fail.
        inL[i] = 0.1 + i * 1e-3 + 1e-12;
        inR[i] = -0.2 - i * 1e-3;
    }
    const double* in[2] = {inL.data(), inR.data()};
    double* out[2] = {outL.data(), outR.data()};
    RevBlock b64;
    b64.numSamples = 100;
    b64.hasInputBus = b64.hasOutputBus = true;
    b64.inputChannels = b64.outputChannels = 2;
    b64.in64 = in;
    b64.out64 = out;
    // This block carries no parameters; bypass is still on because the core keeps it from the
    // previous one.
    core.process(b64);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(outL[i], static_cast<double>(static_cast<float>(inL[i])));
        EXPECT_EQ(outR[i], static_cast<double>(static_cast<float>(inR[i])));
    }

    // Bypass at exactly 0.5 is off.
    p.queues.clear();
    // The switch needs a value above 0.5. The earlier queue was cleared so that this is the only
    // bypass point in the block.
    p.set(kRevBypass, 0.5);
    RunBlock(core, &p, nullptr, nullptr);
    EXPECT_FALSE(core.bypassed());
}

TEST(RevProcessorCore, SixtyFourBitMatchesThirtyTwoBitProcessing)
{
    RevProcessorCore a, b;
    a.setupProcessing(48000.0, 512);
    b.setupProcessing(48000.0, 512);
    // Both cores start from the same state, and widening float32 input to double loses nothing.
    // Equal output therefore shows that the 64-bit path gives the same float32 result, widened at
    // the end, with no rounding of its own.
    Audio32 x(512, 5);
    a.process(x.block());
    std::vector<double> inL(x.inL.begin(), x.inL.end()), inR(x.inR.begin(), x.inR.end()), outL(512), outR(512);
    const double* in[2] = {inL.data(), inR.data()};
    double* out[2] = {outL.data(), outR.data()};
    RevBlock blk;
    blk.numSamples = 512;
    blk.hasInputBus = blk.hasOutputBus = true;
    blk.inputChannels = blk.outputChannels = 2;
    blk.in64 = in;
    blk.out64 = out;
    b.process(blk);
    for (int i = 0; i < 512; ++i) {
        ASSERT_EQ(outL[i], static_cast<double>(x.outL[i]));
        ASSERT_EQ(outR[i], static_cast<double>(x.outR[i]));
    }
}

TEST(RevProcessorCore, EmptyBlocksAndMissingBuses)
{
    RevProcessorCore core;
    core.setupProcessing(48000.0, 256);
    FakeParams p;
    p.set(kRevSize, 0.25);
    FakeEvents ev;
    ev.events.push_back({20, 64});
    struct Case {
        const char* name;
        int32_t samples;
        bool in, out;
    };
    const Case cases[] = {
        {"zero samples", 0, true, true}, {"no input bus", 64, false, true}, {"no output bus", 64, true, false}};
    for (const Case& c : cases) {
        // The buffers hold 64 valid samples in all three cases; just the count or a bus flag says
        // that there is nothing to process, so the core must go by those and not by the pointers.
        Audio32 a(64);
        RevBlock b = a.block();
        b.numSamples = c.samples;
        b.hasInputBus = c.in;
        b.hasOutputBus = c.out;
        b.params = &p;
        b.events = &ev;
        core.normalized(kRevSize);
        core.setLearnTarget(3.0 / 255);
        Sink sink;
        b.output = &sink;
        core.process(b);
        // A block without audio reports no points at all, unlike a bypassed one, which still sends
        // its meters.
        EXPECT_TRUE(sink.points.empty()) << c.name;
        EXPECT_EQ(core.normalized(kRevSize), 0.25) << c.name;  // changes are still applied
        EXPECT_NEAR(core.engine().settings.size, 1 + 0.25 * 39, 1e-12) << c.name;
        // With samples but no input bus, the output is left as it was and not filled with silence.
        EXPECT_EQ(a.outL, std::vector<float>(64, 9.0f)) << c.name;
    }
}

TEST(RevProcessorCore, OneInputChannelWritesOnlyOutputChannelZero)
{
    RevProcessorCore core;
    core.setupProcessing(48000.0, 128);
    Audio32 a(128);
    // Two output channels are offered but one comes in: the core processes a single channel and
    // leaves the second output untouched, without copying or clearing it.
    core.process(a.block(1, 2));
    EXPECT_NE(a.outL, std::vector<float>(128, 9.0f));
    EXPECT_EQ(a.outR, std::vector<float>(128, 9.0f));
}

TEST(RevProcessorCore, MeterPointsEveryBlock)
{
    // The tail meter maps -120 to 0 dB onto 0 to 1, so -60 gives 0.5. The level meters map -90 to
    // 6 dB, so -42 lies 48 of 96 dB up, also 0.5. Values outside are limited, and NaN becomes 0 so
    // that the host never receives it.
    EXPECT_EQ(RevTailMeter(-200.0), 0.0);
    EXPECT_EQ(RevTailMeter(-60.0), 0.5);
    EXPECT_EQ(RevTailMeter(3.0), 1.0);
    EXPECT_EQ(RevLevelMeter(-180.0), 0.0);
    EXPECT_EQ(RevLevelMeter(12.0), 1.0);
    EXPECT_EQ(RevLevelMeter(-42.0), 0.5);
    EXPECT_EQ(RevLevelMeter(std::numeric_limits<double>::quiet_NaN()), 0.0);

    RevProcessorCore core;
    core.setupProcessing(48000.0, 512);
    Sink sink;
    RunBlock(core, nullptr, nullptr, &sink, 512);
    ASSERT_EQ(sink.points.size(), 131u);
    for (int i = 0; i < 131; ++i) {
        // Points arrive in a fixed order: tail 13, input level 95, output level 96, then the
        // spectrum from 97 on. Position 3 gives 94 + 3 = 97 and position 130 gives 224.
        // RevMeterValue() takes this position, not the id.
        const int32_t id = i == 0 ? 13 : (i == 1 ? 95 : (i == 2 ? 96 : 94 + i));
        EXPECT_EQ(sink.points[i].first, id);
        EXPECT_EQ(sink.points[i].second, RevMeterValue(core.lastMeters(), i));
        EXPECT_GE(sink.points[i].second, 0.0);
        EXPECT_LE(sink.points[i].second, 1.0);
    }
    // Exact equality holds because the points are derived from the engine's readings as they stand
    // once the whole block is done.
    EXPECT_EQ(sink.points[0].second, RevTailMeter(core.engine().tailDb()));
    EXPECT_EQ(sink.points[1].second, RevLevelMeter(core.engine().inputLevelDb()));
    EXPECT_EQ(sink.points[2].second, RevLevelMeter(core.engine().outputLevelDb()));
}

TEST(RevProcessorCore, LongBlocksAreSlicedWithoutGrowingScratch)
{
    const int n = 1000;
    RevProcessorCore small, large;
    // A scratch of 64 needs sixteen slices for 1000 samples, fifteen full ones and a last one of
    // 40, while the other core takes the block in one piece. The audio must match bit for bit, so
    // nothing in the engine may depend on where a slice ends.
    small.setupProcessing(48000.0, 64);
    large.setupProcessing(48000.0, 4096);
    Audio32 a(n, 9), b(n, 9);
    Sink sa, sb;
    RevBlock ba = a.block(), bb = b.block();
    ba.output = &sa;
    bb.output = &sb;
    small.process(ba);
    large.process(bb);
    EXPECT_EQ(small.scratchCapacity(), 64);
    EXPECT_EQ(a.outL, b.outL);
    EXPECT_EQ(a.outR, b.outR);
    // The meters are sent once for the block, not once per slice; otherwise the sliced core would
    // have more points.
    EXPECT_EQ(sa.points, sb.points);
}

// Learn and play.
class RevMidiLearn : public ::testing::Test {
protected:
    RevProcessorCore core;
    void SetUp() override { core.setupProcessing(48000.0, 64); }
    void arm(int target)
    {
        // The learn target is a row with the range 0 to 255, so the id is divided by 255. It is
        // set before the block that switches learning on, so the target is known when the first
        // controller arrives.
        core.setLearnTarget(target / 255.0);
        FakeParams p;
        p.set(kRevMidiLearn, 1.0);
        RunBlock(core, &p, nullptr, nullptr);
    }
    Sink send(std::vector<Cc> events)
    {
        FakeEvents ev;
        ev.events = std::move(events);
        Sink sink;
        RunBlock(core, nullptr, &ev, &sink);
        return sink;
    }
};

TEST_F(RevMidiLearn, LearnThenPlay)
{
    arm(3);
    Sink learned = send({{20, 64}});
    ASSERT_EQ(core.midiMap().midiMapCount, 1);
    EXPECT_EQ(core.midiMap().midiCcs[0], 20);
    EXPECT_EQ(core.midiMap().midiTargets[0], 3);
    EXPECT_EQ(core.normalized(kRevMidiLearn), 0.0);
    EXPECT_EQ(core.normalized(kRevLearnedCc), 20.0 / 127);
    // The core reports both changes it made itself, learning switched off and the controller it
    // heard, so that the host can follow.
    const std::vector<std::pair<int32_t, double>> report = {{kRevMidiLearn, 0.0}, {kRevLearnedCc, 20.0 / 127}};
    EXPECT_EQ(learned.others(), report);
    EXPECT_EQ(core.normalized(3), RevDefaultNormalized(3));  // the learning event plays nothing

    // Controller 20 at 127 gives 127/127 = 1.0. Controller 21 has no entry, and the last item is
    // not a controller event; if it were read as one, its value 0 would undo the 1.0.
    Sink played = send({{20, 127}, {21, 100}, {20, 0, false}});
    EXPECT_EQ(core.normalized(3), 1.0);
    EXPECT_DOUBLE_EQ(core.engine().settings.diffusionPct, 100.0);
    // A parameter moved by a controller is reported as an output point, since the host did not
    // make that change.
    const std::vector<std::pair<int32_t, double>> follow = {{3, 1.0}};
    EXPECT_EQ(played.others(), follow);

    // Learning the same controller again moves it to another target.
    arm(12);
    send({{20, 1}});
    EXPECT_EQ(core.midiMap().midiMapCount, 1);
    EXPECT_EQ(core.midiMap().midiTargets[0], 12);
    // Target 12 is bypass, so the full value also shows that a played controller takes effect
    // beyond the stored number.
    send({{20, 127}});
    EXPECT_TRUE(core.bypassed());
}

TEST_F(RevMidiLearn, TargetOutsideOneToTwelveKeepsLearningArmed)
{
    // 0 and 13 sit just outside the permitted range of 1 to 12. The controller is then neither
    // stored nor reported, and learning waits for a usable target.
    for (int target : {0, 13, 94, 255}) {
        arm(target);
        Sink s = send({{5, 10}});
        EXPECT_EQ(core.midiMap().midiMapCount, 0) << target;
        EXPECT_EQ(core.normalized(kRevMidiLearn), 1.0) << target;
        EXPECT_TRUE(s.others().empty()) << target;
    }
}

TEST_F(RevMidiLearn, FullMapRefusesANewControllerButLearningEnds)
{
    for (int i = 0; i < 16; ++i) {
        // Sixteen different controllers fill the map. The targets run 1 to 12 and then 1 to 4
        // again, so several controllers may share one target while each controller has a single
        // entry.
        arm(1 + i % 12);
        send({{i, 0}});
    }
    ASSERT_EQ(core.midiMap().midiMapCount, 16);
    // No entry is free, so controller 100 is not stored and none of the old ones is displaced. It
    // is still reported as the learned controller, and learning goes off just as after a success.
    arm(4);
    Sink s = send({{100, 0}});
    EXPECT_EQ(core.midiMap().midiMapCount, 16);
    EXPECT_EQ(RevMidiMapFind(core.midiMap(), 100), -1);
    EXPECT_EQ(core.normalized(kRevMidiLearn), 0.0);
    EXPECT_EQ(core.normalized(kRevLearnedCc), 100.0 / 127);
    const std::vector<std::pair<int32_t, double>> report = {{kRevMidiLearn, 0.0}, {kRevLearnedCc, 100.0 / 127}};
    EXPECT_EQ(s.others(), report);
}

TEST_F(RevMidiLearn, ControllersMappedToParameterIds)
{
    // The host's controller map: controller cc arrives on id 1000 + cc, value v -> round(v * 127).
    arm(7);
    FakeParams p;
    // Unlike ordinary parameters, where the last point wins, the points of a controller queue are
    // handled one after another: 0.5 teaches the entry and 1.0 then plays it.
    p.queues.push_back({kRevMidiCcParamFirst + 74, {{3, 0.5}, {9, 1.0}}});
    Sink s;
    RunBlock(core, &p, nullptr, &s);
    ASSERT_EQ(core.midiMap().midiMapCount, 1);
    EXPECT_EQ(core.midiMap().midiCcs[0], 74);
    EXPECT_EQ(core.midiMap().midiTargets[0], 7);
    // The second point of the block already plays the new entry.
    EXPECT_EQ(core.normalized(7), 1.0);

    FakeParams q;
    // The points play in order, so 0 is replaced by 64/127. That value rounds back to controller
    // value 64, which is why the comparison below can be exact.
    q.queues.push_back({kRevMidiCcParamFirst + 74, {{0, 0.0}, {40, 64.0 / 127}}});
    q.queues.push_back({kRevMidiCcParamFirst + 75, {{20, 1.0}}});  // not mapped
    RunBlock(core, &q, nullptr, &s);
    EXPECT_EQ(core.normalized(7), 64.0 / 127);
}

TEST_F(RevMidiLearn, PlayingAnUnknownControllerChangesNothing)
{
    Sink s = send({{33, 127}});
    EXPECT_TRUE(s.others().empty());
    for (int i = 0; i < kRevParamCount; ++i)
        EXPECT_EQ(core.normalized(i), RevDefaultNormalized(i)) << i;
}

// State.
std::vector<uint8_t> StateOf(const RevProcessorCore& core)
{
    std::vector<uint8_t> bytes(kRevStateMaxSize);
    bytes.resize(core.getState(bytes.data(), bytes.size()));
    return bytes;
}

TEST(RevProcessorCoreState, VersionTwoRoundTripIncludesTheMap)
{
    RevProcessorCore a;
    a.setupProcessing(48000.0, 64);
    FakeParams p;
    for (int id = 0; id <= 94; ++id)
        if (id != kRevTail && id != kRevBypass)
            p.set(id, std::fmod(0.31 * id + 0.05, 1.0));
    RunBlock(a, &p, nullptr, nullptr);
    a.setLearnTarget(5.0 / 255);
    FakeParams learn;
    learn.set(kRevMidiLearn, 1.0);
    RunBlock(a, &learn, nullptr, nullptr);
    FakeEvents ev;
    // Ends the learning by storing controller 42 for target 5. The learning event plays nothing,
    // so parameter 5 keeps its value from above.
    ev.events.push_back({42, 0});
    RunBlock(a, nullptr, &ev, nullptr);

    const std::vector<uint8_t> bytes = StateOf(a);
    // The version 2 layout has a fixed size, however many map entries are in use.
    ASSERT_EQ(bytes.size(), kRevStateV2Size);
    RevProcessorCore b;
    ASSERT_TRUE(b.setState(bytes.data(), bytes.size()));
    EXPECT_EQ(StateOf(b), bytes);  // reported before the audio thread took it
    RunBlock(b, nullptr, nullptr, nullptr);
    for (int id = 0; id <= 94; ++id)
        EXPECT_EQ(b.normalized(id), a.normalized(id)) << id;
    EXPECT_EQ(b.midiMap().midiMapCount, 1);
    EXPECT_EQ(b.midiMap().midiCcs[0], 42);
    EXPECT_EQ(b.midiMap().midiTargets[0], 5);
    EXPECT_EQ(StateOf(b), bytes);
    // A tolerance of zero asks for identical settings, which shows that the restored values
    // reached the engine as well as the stored numbers.
    EXPECT_NEAR(b.engine().settings.size, a.engine().settings.size, 0.0);
}

TEST(RevProcessorCoreState, VersionOneKeepsTheRest)
{
    RevProcessorCore core;
    core.setupProcessing(48000.0, 64);
    FakeParams p;
    // Mix is not among the thirteen values of a version 1 stream, so it must survive the load,
    // while size is stored there and gets replaced.
    p.set(kRevMix, 0.9);
    p.set(kRevSize, 0.1);
    RunBlock(core, &p, nullptr, nullptr);
    test::Values v = test::Defaults();
    v[kRevSize] = 0.75;
    v[kRevBypass] = 1.0;
    std::vector<uint8_t> bytes(kRevStateV1Size);
    RevWriteStateV1(v.data(), bytes.data());
    ASSERT_TRUE(core.setState(bytes.data(), bytes.size()));
    EXPECT_EQ(core.normalized(kRevSize), 0.1);  // not before the next block
    RunBlock(core, nullptr, nullptr, nullptr);
    EXPECT_EQ(core.normalized(kRevSize), 0.75);
    EXPECT_TRUE(core.bypassed());
    EXPECT_EQ(core.normalized(kRevMix), 0.9);
    EXPECT_NEAR(core.engine().settings.size, 1 + 0.75 * 39, 1e-12);
}

TEST(RevProcessorCoreState, StreamsNotYetTakenAddUp)
{
    // A version 2 stream and then a version 1 stream before the next block: the second one's
    // ids on top of the first one's.
    RevProcessorCore core;
    core.setupProcessing(48000.0, 64);
    test::Values v = test::Defaults();
    v[kRevMix] = 0.8;
    v[kRevSize] = 0.1;
    RevMidiMap map;
    map.midiMapCount = 1;
    map.midiCcs[0] = 9;
    map.midiTargets[0] = 2;
    std::vector<uint8_t> v2(kRevStateV2Size), v1(kRevStateV1Size);
    RevWriteState(v.data(), map, v2.data(), v2.size());
    v[kRevSize] = 0.6;
    RevWriteStateV1(v.data(), v1.data());
    ASSERT_TRUE(core.setState(v2.data(), v2.size()));
    ASSERT_TRUE(core.setState(v1.data(), v1.size()));
    RevStateData reported;
    const std::vector<uint8_t> now = StateOf(core);
    ASSERT_TRUE(RevReadState(now.data(), now.size(), reported));
    // The stream leaves out id 13, so an id above it sits one place lower in values; size, id 0,
    // keeps its index.
    EXPECT_EQ(reported.values[kRevMix - 1], 0.8);
    EXPECT_EQ(reported.values[kRevSize], 0.6);
    RunBlock(core, nullptr, nullptr, nullptr);
    EXPECT_EQ(core.normalized(kRevMix), 0.8);
    EXPECT_EQ(core.normalized(kRevSize), 0.6);
    // The version 1 stream has no map, so the map from the first stream must still be waiting when
    // the block takes both.
    EXPECT_EQ(core.midiMap().midiMapCount, 1);
}

TEST(RevProcessorCoreState, RefusedStreamsChangeNothing)
{
    RevProcessorCore core;
    core.setupProcessing(48000.0, 64);
    const std::vector<uint8_t> before = StateOf(core);
    test::Values v = test::Defaults();
    v[kRevSize] = 0.9;
    std::vector<uint8_t> v1(kRevStateV1Size);
    RevWriteStateV1(v.data(), v1.data());
    // Dropping eight bytes leaves twelve whole values, so the length has to be checked and not
    // merely the alignment.
    std::vector<uint8_t> shortV1(v1.begin(), v1.end() - 8);
    std::vector<uint8_t> v2 = v1;
    // The version is stored low byte first, so this alone claims version 2 for a stream that has
    // the version 1 length.
    v2[0] = 2;
    std::vector<uint8_t> nanV1 = v1;
    // The two highest bytes of the third value become 0x7FF8. All exponent bits are then set and
    // the fraction is not zero, which makes a NaN whatever the lower bytes hold.
    nanV1[4 + 8 * 2 + 7] = 0x7F;
    nanV1[4 + 8 * 2 + 6] = 0xF8;
    for (const auto* s : {&shortV1, &v2, &nanV1}) {
        EXPECT_FALSE(core.setState(s->data(), s->size()));
        // A block follows each refusal, because a stream wrongly kept as pending would not show
        // before then.
        RunBlock(core, nullptr, nullptr, nullptr);
        EXPECT_EQ(core.normalized(kRevSize), RevDefaultNormalized(kRevSize));
    }
    EXPECT_FALSE(core.setState(nullptr, 0));
    EXPECT_EQ(StateOf(core), before);
    // 100 bytes are fewer than either version needs; getState() returns 0 then, not a partial
    // stream.
    uint8_t tiny[100];
    EXPECT_EQ(core.getState(tiny, sizeof tiny), 0u);
}

TEST(RevProcessorCoreState, TakenBySetupWhenNotProcessing)
{
    RevProcessorCore core;
    test::Values v = test::Defaults();
    v[kRevSize] = 0.2;
    std::vector<uint8_t> v1(kRevStateV1Size);
    RevWriteStateV1(v.data(), v1.data());
    ASSERT_TRUE(core.setState(v1.data(), v1.size()));
    // No block runs in this test, so a host that loads a state before starting audio sees it
    // applied at setup or, as below, on activation.
    core.setupProcessing(44100.0, 256);
    EXPECT_EQ(core.normalized(kRevSize), 0.2);
    v[kRevSize] = 0.3;
    RevWriteStateV1(v.data(), v1.data());
    ASSERT_TRUE(core.setState(v1.data(), v1.size()));
    core.setActive(true);
    EXPECT_EQ(core.normalized(kRevSize), 0.3);
    EXPECT_NEAR(core.engine().settings.size, 1 + 0.3 * 39, 1e-12);
}

TEST(RevProcessorCoreState, ConcurrentSetStateIsNeverTorn)
{
    // Two states whose values all differ; the audio thread must only ever see one or the other.
    test::Values va = test::Defaults(), vb = test::Defaults();
    for (int id = 0; id <= 94; ++id) {
        va[id] = 0.25;
        vb[id] = 0.75;
    }
    RevMidiMap none;
    std::vector<uint8_t> sa(kRevStateV2Size), sb(kRevStateV2Size);
    RevWriteState(va.data(), none, sa.data(), sa.size());
    RevWriteState(vb.data(), none, sb.data(), sb.size());

    RevProcessorCore core;
    core.setupProcessing(48000.0, 32);
    // Queues a state before the other thread starts, so the first block already has something to
    // take.
    ASSERT_TRUE(core.setState(sa.data(), sa.size()));
    std::atomic<bool> stop{false};
    // This thread calls nothing but setState(), while the test's own thread acts as the audio
    // thread and is the only one to process and read values.
    std::thread ui([&] {
        for (int i = 0; !stop.load(); ++i)
            core.setState(i % 2 ? sa.data() : sb.data(), kRevStateV2Size);
    });
    // A block that finds the slot being written takes the state a block later: until the first
    // state is taken the core holds its defaults.
    int torn = 0, seenA = 0, seenB = 0, beforeFirst = 0;
    for (int block = 0; block < 2000; ++block) {
        RunBlock(core, nullptr, nullptr, nullptr, 32);
        const double first = core.normalized(0);
        // The default of id 0 is 17/39, about 0.44, so it cannot be mistaken for 0.25 or 0.75.
        // Once a state has been seen, any other value is no longer excused.
        if (seenA + seenB == 0 && first != 0.25 && first != 0.75) {
            ++beforeFirst;
            continue;
        }
        seenA += first == 0.25;
        seenB += first == 0.75;
        for (int id = 1; id <= 94; ++id)
            if (id != kRevTail && core.normalized(id) != first)
                ++torn;
    }
    stop = true;
    // The thread must have ended before the streams and the core it uses go out of scope.
    ui.join();
    EXPECT_EQ(torn, 0);
    // A later block with a first value of neither state would be counted nowhere and make this sum
    // fall short.
    EXPECT_EQ(seenA + seenB + beforeFirst, 2000);
    EXPECT_LT(beforeFirst, 100);
}

// Counts the points it is given, keeping none.
class CountingSink : public RevOutputSink {
public:
    long points = 0;
    void addPoint(int32_t, double) override { ++points; }
};

// Once set up, a block allocates nothing, whatever the parameters, controllers, state
// hand-over and block sizes (longer than the prepared size included).
TEST(RevProcessorCore, ProcessDoesNotAllocate)
{
    // A count of zero proves something only if the counter really sees allocations, so that is
    // checked first.
    ASSERT_TRUE(qelmar::test::AllocationCounterWorks());
    RevProcessorCore core;
    core.setupProcessing(48000, 256);
    core.setActive(true);
    std::vector<uint8_t> state(4096);
    state.resize(core.getState(state.data(), state.size()));
    // getState() returns 0 when the buffer is too small, which would leave an empty stream for the
    // loop below.
    ASSERT_FALSE(state.empty());
    // Every block's parameter queues built beforehand: all editable ids at random values.
    const int kBlocks = 40;
    std::vector<FakeParams> params(kBlocks);
    uint32_t seed = 9;
    for (FakeParams& p : params)
        for (int id = 0; id < kRevParamCount; ++id) {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, so the division gives 0 to 1 inclusive. Bypass is left out
            // because a random value above 0.5 would turn the block into a plain copy.
            if (RevIsEditable(id) && id != kRevBypass)
                p.set(id, (seed >> 8) / 16777215.0);
        }
    FakeEvents events;
    events.events = {{20, 64}, {21, 127}, {20, 0}};
    CountingSink sink;
    std::vector<float> l(3000), r(3000);
    std::vector<double> dl(3000), dr(3000);
    for (int i = 0; i < 3000; ++i) {
        l[i] = static_cast<float>(0.5 * std::sin(0.05 * i));
        r[i] = static_cast<float>(0.4 * std::sin(0.031 * i));
        dl[i] = l[i];
        dr[i] = r[i];
    }
    // 3000 exceeds the prepared 256, so it takes the slicing path; 1 and 7 cover very short
    // blocks.
    const int32_t sizes[] = {1, 7, 64, 256, 3000};

    // Counting starts after all buffers, queues and events exist, so only the work inside the loop
    // is measured, setState() included.
    const qelmar::test::AllocationCounter counter;
    for (int k = 0; k < kBlocks; ++k) {
        // Happens for blocks 0, 13, 26 and 39, so a pending state is taken several times between
        // ordinary blocks.
        if (k % 13 == 0)
            ASSERT_TRUE(core.setState(state.data(), state.size()));
        core.setLearnTarget((k % 12 + 1) / 255.0);
        RevBlock b;
        b.params = &params[k];
        b.events = &events;
        b.output = &sink;
        b.numSamples = sizes[k % 5];
        b.hasInputBus = b.hasOutputBus = true;
        // Every fourth block is mono. The formats alternate below, and input and output share the
        // same arrays, so in-place processing is covered too.
        b.inputChannels = b.outputChannels = k % 4 ? 2 : 1;
        const float* in32[2] = {l.data(), r.data()};
        float* out32[2] = {l.data(), r.data()};
        const double* in64[2] = {dl.data(), dr.data()};
        double* out64[2] = {dl.data(), dr.data()};
        if (k % 2) {
            b.in32 = in32;
            b.out32 = out32;
        } else {
            b.in64 = in64;
            b.out64 = out64;
        }
        core.process(b);
    }
    EXPECT_EQ(counter.count(), 0);
    EXPECT_GT(sink.points, 0);
}

}  // namespace
}  // namespace qelmar::reverb
