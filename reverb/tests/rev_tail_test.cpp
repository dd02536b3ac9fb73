// The tail the reverb reports to the host against the tail it renders.
#include "reverb/rev_processor_core.h"
#include "reverb/tests/rev_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace qelmar::reverb {
namespace {

using test::Values;
using test::WithPlain;

// Index of the last wet sample above -60 dB of the peak after an impulse (mix 100 %).
int64_t MeasuredTail(ReverbEngine& e, int64_t maxSamples)
{
    // One buffer holds the whole response. maxSamples must be at least 1, since the impulse is
    // written to index 0.
    std::vector<float> l(static_cast<size_t>(maxSamples), 0.0f), r(l.size(), 0.0f);
    l[0] = r[0] = 0.5f;
    test::Render(e, l, r, 512);
    // The threshold depends on the peak, so the peak needs a full pass of its own before the
    // search for the last sample.
    double peak = 0.0;
    for (size_t i = 0; i < l.size(); ++i)
        peak = std::max(peak, static_cast<double>(std::max(std::fabs(l[i]), std::fabs(r[i]))));
    // Stays 0 if the output is silent, because no sample is then greater than 0. The factor 1e-3
    // below is -60 dB in amplitude.
    int64_t last = 0;
    for (size_t i = 0; i < l.size(); ++i)
        if (std::max(std::fabs(l[i]), std::fabs(r[i])) > 1e-3 * peak)
            last = static_cast<int64_t>(i);
    return last;
}

TEST(RevTail, ReportedTailCoversTheRenderedOne)
{
    const double fs = 16000;
    struct Case {
        const char* name;
        Values v;
    } cases[] = {
        {"defaults", WithPlain({{kRevMix, 100}})},
        {"short small room", WithPlain({{kRevMix, 100}, {kRevRt60, 0.3}, {kRevSize, 3}, {kRevPredelay, 0}})},
        {"long pre-delay", WithPlain({{kRevMix, 100}, {kRevRt60, 0.5}, {kRevPredelay, 500}})},
        {"decay EQ boost", WithPlain({{kRevMix, 100},
                                      {kRevRt60, 0.8},
                                      {kRevDecayEqFirst + kRevBandOn, 1},
                                      {kRevDecayEqFirst + kRevBandType, 1},
                                      {kRevDecayEqFirst + kRevBandFreq, 300},
                                      {kRevDecayEqFirst + kRevBandGain, 100}})},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReverbEngine e;
        test::Prepare(e, c.v, fs);
        // Taken before any audio is rendered, so it depends on the prepared settings alone.
        const uint32_t tail = e.tailSamples();
        // Must stop the test here: the infinite marker is not a length and would otherwise size
        // the buffers below.
        ASSERT_NE(tail, kReverbInfiniteTail);
        // Renders one second past the reported tail. Without that margin the measured tail could
        // never exceed the reported one, and the first check below could not fail.
        const int64_t measured = MeasuredTail(e, static_cast<int64_t>(tail) + static_cast<int64_t>(fs));
        EXPECT_GE(static_cast<int64_t>(tail), measured);
        // Keeps the report from passing by being huge. A measured tail of 8000 samples allows less
        // than 3 * 8000 + 3200 = 27200.
        EXPECT_LT(static_cast<double>(tail), 3.0 * measured + 0.2 * fs);  // not far beyond it
    }
}

// One parameter change per block, as the host's queues give them.
class OneChange : public RevParamInput {
public:
    // `value` is normalized, as the callers convert plain values first or pass 0 and 1 for a
    // switch.
    OneChange(int32_t id, double value) : id_(id), value_(value) {}
    int32_t queueCount() const override { return 1; }
    int32_t queueId(int32_t) const override { return id_; }
    int32_t pointCount(int32_t) const override { return 1; }
    bool point(int32_t, int32_t, int32_t& offset, double& value) const override
    {
        // The change applies from the first sample of the block. The indices are ignored because
        // there is just one queue with one point.
        offset = 0;
        value = value_;
        return true;
    }

private:
    int32_t id_;
    double value_;
};

TEST(RevTail, ProcessorTailFollowsTheSettingsAndFreeze)
{
    RevProcessorCore core;
    core.setupProcessing(48000, 512);
    core.setActive(true);
    const uint32_t base = core.tailSamples();
    EXPECT_GT(base, 2u * 48000u);  // the default 2.5 s decay

    std::vector<float> l(512, 0.0f), r(512, 0.0f);
    // Input and output share the same vectors, so what one run renders is the input of the next
    // unless it is cleared. A null `params` means a block without changes.
    auto run = [&](const RevParamInput* params) {
        const float* in[2] = {l.data(), r.data()};
        float* out[2] = {l.data(), r.data()};
        RevBlock b;
        b.params = params;
        b.numSamples = 512;
        b.hasInputBus = b.hasOutputBus = true;
        b.inputChannels = b.outputChannels = 2;
        b.in32 = in;
        b.out32 = out;
        core.process(b);
    };
    const OneChange longer(kRevRt60, RevPlainToNormalized(kRevRt60, 8.0));
    run(&longer);
    const uint32_t tail8 = core.tailSamples();
    // Decay goes from 2.5 s to 8 s, 5.5 s more; at least 4 s of that must show in the tail.
    EXPECT_GT(tail8, base + 4u * 48000u);
    const OneChange predelay(kRevPredelay, RevPlainToNormalized(kRevPredelay, 200.0));
    run(&predelay);
    // The 8 s decay from the earlier block still holds, so the extra 180 ms of pre-delay, 0.18 *
    // 48000 = 8640 samples, comes on top of tail8.
    EXPECT_GE(core.tailSamples(), tail8 + 8640u);  // 20 -> 200 ms (the largest)
    const OneChange freeze(kRevFreeze, 1.0);
    run(&freeze);
    EXPECT_EQ(core.tailSamples(), kReverbInfiniteTail);
    const OneChange thaw(kRevFreeze, 0.0);
    run(&thaw);
    EXPECT_NE(core.tailSamples(), kReverbInfiniteTail);

    // Silence after an impulse still brings the tail out.
    l[0] = r[0] = 0.8f;
    run(nullptr);
    double late = 0.0;
    // Clearing the buffers each time stops the last output from being fed back in. After 40 blocks
    // the impulse lies 20480 samples back, well past the 200 ms pre-delay of 9600.
    for (int b = 0; b < 40; ++b) {
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        run(nullptr);
    }
    // Looks only at the left channel of the last block. Its input was zero, so whatever is found
    // there comes from the reverb.
    for (float v : l)
        late = std::max(late, static_cast<double>(std::fabs(v)));
    EXPECT_GT(late, 1e-4);
}

}  // namespace
}  // namespace qelmar::reverb
