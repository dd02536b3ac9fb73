// The reverb module through its real binary in the headless host.
#include "framework/dsp_math.h"
#include "reverb/rev_meters.h"
#include "reverb/rev_params.h"
#include "reverb/rev_processor_core.h"
#include "reverb/rev_state.h"
#include "tests/host/test_host.h"

#include "public.sdk/source/vst/utility/stringconvert.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using qelmar::test::ParamPoint;
using qelmar::test::Plugin;

namespace qelmar::reverb {
namespace {

using Block32 = std::vector<std::vector<std::vector<float>>>;
using Block64 = std::vector<std::vector<std::vector<double>>>;

// EXPECT is used because a gtest ASSERT can't return from a function with a result. Callers
// therefore assert the pointer again before using it.
std::unique_ptr<Plugin> LoadRev()
{
    std::string error;
    auto p = Plugin::Load(test::BundlePath("qelmar_rev"), error);
    EXPECT_TRUE(p) << error;
    return p;
}

// One bus of two channels, indexed bus, channel, sample. The fixed seed gives the same noise on
// each call, and it runs on from left to right so the channels differ. The shifted seed spans 0 to
// 2^24 - 1, which maps to -0.5 up to just below 0.5 and fits a float exactly.
Block32 Noise32(int n)
{
    Block32 in(1, std::vector<std::vector<float>>(2, std::vector<float>(n)));
    uint32_t seed = 12345;
    for (auto& ch : in[0])
        for (float& s : ch) {
            seed = seed * 1664525u + 1013904223u;
            s = static_cast<float>(0.5 * ((seed >> 8) / 8388608.0 - 1.0));
        }
    return in;
}

// Leaves the points that a test of parameter reports cares about, by dropping the tail and the id
// range from the input level to the last of 128 spectrum bands.
std::vector<ParamPoint> NonMeters(const std::vector<ParamPoint>& points)
{
    std::vector<ParamPoint> out;
    for (const ParamPoint& p : points)
        if (p.id != kRevTail && !(p.id >= kRevInputLevel && p.id <= kRevSpectrumFirst + 127))
            out.push_back(p);
    return out;
}

TEST(RevModule, Parameters)
{
    auto p = LoadRev();
    ASSERT_TRUE(p);
    IEditController* c = p->controller();
    ASSERT_EQ(c->getParameterCount(), kRevParamCount + kRevMidiCcParamCount);
    for (int32 i = 0; i < kRevParamCount; ++i) {
        ParameterInfo info{};
        ASSERT_EQ(c->getParameterInfo(i, info), kResultOk);
        SCOPED_TRACE(i);
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(VST3::StringConvert::convert(info.title), std::string(RevParamTitle(i)));
        const bool readOnly = i == 13 || i >= 95;
        // Bypass is the one two-state parameter, hence a step count of 1. The others report 0,
        // meaning continuous, and can be automated unless they are read-only.
        if (i == kRevBypass) {
            EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
            EXPECT_EQ(info.stepCount, 1);
        } else {
            EXPECT_EQ(info.flags, readOnly ? ParameterInfo::kIsReadOnly : ParameterInfo::kCanAutomate);
            EXPECT_EQ(info.stepCount, 0);
        }
        EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, RevDefaultNormalized(i));
        EXPECT_DOUBLE_EQ(c->getParamNormalized(i), RevDefaultNormalized(i));
    }
    // Both figures fit a logarithmic scale from 0.2 to 12 s: 0.2 * 60^0.6169 is the default 2.5 s,
    // and 0.2 * 60^0.5 is 1.55 s.
    EXPECT_NEAR(c->getParamNormalized(kRevRt60), 0.6169, 1e-4);
    String128 text{};
    ASSERT_EQ(c->getParamStringByValue(kRevRt60, 0.5, text), kResultOk);
    EXPECT_EQ(VST3::StringConvert::convert(text), "1.55 s");
    ParameterInfo proxy{};
    // The controller proxies follow the real parameters by index but have an id range of their
    // own, so index and id differ here.
    ASSERT_EQ(c->getParameterInfo(kRevParamCount + 20, proxy), kResultOk);
    EXPECT_EQ(proxy.id, static_cast<ParamID>(kRevMidiCcParamFirst + 20));
    EXPECT_EQ(proxy.flags, ParameterInfo::kIsHidden);
}

TEST(RevModule, MetersBypassAndEmptyBlocks)
{
    auto p = LoadRev();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->start(48000.0, 256));
    Block32 in = Noise32(256);
    std::vector<std::vector<float>> out;
    std::vector<ParamPoint> points;
    ASSERT_EQ(p->process32(in, out, 256, {}, &points), kResultOk);
    ASSERT_EQ(points.size(), 131u);
    for (int i = 0; i < 131; ++i) {
        EXPECT_EQ(points[i].id, static_cast<ParamID>(RevMeterId(i)));
        EXPECT_EQ(points[i].offset, 0);
    }
    EXPECT_GT(points[1].value, 0.5);  // input level of a 0.5 noise

    // The first wet samples of an impulse (defaults: pre-delay 20 ms, distance 30 %, mix 30 %):
    // the first early tap of each side, 7 ms (left) and 11 ms (right) scaled by 1.48, at the
    // early level through the first coefficients of the output high- and low-pass.
    p->stop();
    ASSERT_TRUE(p->start(48000.0, 256));  // activation clears the rings
    std::vector<float> wetL, wetR;
    // Eight blocks give 2048 samples, enough to reach the right channel's first tap at 1741.
    for (int block = 0; block < 8; ++block) {
        Block32 impulse(1, std::vector<std::vector<float>>(2, std::vector<float>(256, 0.0f)));
        if (block == 0)
            impulse[0][0][0] = impulse[0][1][0] = 0.5f;
        ASSERT_EQ(p->process32(impulse, out, 256), kResultOk);
        wetL.insert(wetL.end(), out[0].begin(), out[0].end());
        wetR.insert(wetR.end(), out[1].begin(), out[1].end());
    }
    // The impulse of 0.5 times the dry share of 0.7 at 30 % mix.
    EXPECT_EQ(wetL[0], 0.35f);  // the dry part
    auto firstWet = [](const std::vector<float>& v) {
        // Starts at 1 because sample 0 holds the dry impulse.
        for (size_t i = 1; i < v.size(); ++i)
            if (v[i] != 0.0f)
                return static_cast<int>(i);
        return -1;
    };
    // The b0 of a second-order high-pass at 60 Hz times that of a low-pass at 12 kHz, both with Q
    // 0.7071. The first output sample of a filter at rest is its input times b0, so no other
    // coefficient matters yet.
    const double wh = kTwoPi * 60.0 / 48000.0, wl = kTwoPi * 12000.0 / 48000.0;
    const double filters = (1 + std::cos(wh)) / 2 / (1 + std::sin(wh) / 1.41421356) * (1 - std::cos(wl)) / 2 /
                           (1 + std::sin(wl) / 1.41421356);
    const double early = 0.4 * 0.6 * (1 - 0.55 * 0.3) * 0.5 * filters * 0.3;  // level, mono sum, mix
    // The 20 ms pre-delay is 960 samples at 48 kHz. The taps add 7 * 1.48 * 48 = 497.28 and 11 *
    // 1.48 * 48 = 781.44 samples, which land on 497 and 781.
    ASSERT_EQ(firstWet(wetL), 960 + 497);
    ASSERT_EQ(firstWet(wetR), 960 + 781);
    EXPECT_NEAR(wetL[960 + 497], early * 0.2627118644067796, 1e-6 * early);
    EXPECT_NEAR(wetR[960 + 781], early * 0.21186440677966098, 1e-6 * early);

    points.clear();
    // Bypass set at offset 0 must hold from the first sample and pass the input through exactly,
    // while the meters go on reporting.
    ASSERT_EQ(p->process32(in, out, 256, {{kRevBypass, 0, 1.0}}, &points), kResultOk);
    EXPECT_EQ(out[0], in[0][0]);
    EXPECT_EQ(out[1], in[0][1]);
    EXPECT_EQ(points.size(), 131u);

    points.clear();
    // A block of no samples may carry parameter changes but must not report meters.
    ASSERT_EQ(p->process32(in, out, 0, {{kRevSize, 0, 0.2}}, &points), kResultOk);
    EXPECT_TRUE(points.empty());
    p->stop();

    ASSERT_TRUE(p->start(44100.0, 128, kSample64));
    Block64 in64(1, std::vector<std::vector<double>>(2, std::vector<double>(300)));
    // Bypass is still on from above, so output should equal input. The added 1e-12 is finer than a
    // float can hold, which shows that the 64-bit path rounds samples to float32.
    for (int i = 0; i < 300; ++i)
        in64[0][0][i] = in64[0][1][i] = 0.1 + 1e-3 * i + 1e-12;
    std::vector<std::vector<double>> out64;
    ASSERT_EQ(p->process64(in64, out64, 300, {}, nullptr), kResultOk);  // above the declared maximum
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(out64[0][i], static_cast<double>(static_cast<float>(in64[0][0][i])));
}

TEST(RevModule, StateRoundTripAndRefusals)
{
    auto p = LoadRev();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->start(48000.0, 64));
    Block32 in = Noise32(64);
    std::vector<std::vector<float>> out;
    ASSERT_EQ(p->process32(in, out, 64, {{kRevSize, 0, 0.8}, {kRevMix, 0, 0.6}, {kRevPostEqFirst, 0, 1.0}}), kResultOk);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(p->getState(bytes));
    ASSERT_EQ(bytes.size(), kRevStateV2Size);
    EXPECT_EQ(bytes[0], 2);

    auto q = LoadRev();
    ASSERT_TRUE(q);
    ASSERT_EQ(q->setState(bytes), kResultOk);
    EXPECT_DOUBLE_EQ(q->controller()->getParamNormalized(kRevMix), 0.6);
    EXPECT_DOUBLE_EQ(q->controller()->getParamNormalized(kRevPostEqFirst), 1.0);
    std::vector<uint8_t> again;
    ASSERT_TRUE(q->getState(again));
    // Equal bytes prove that nothing is lost or reordered on the way through a second instance.
    EXPECT_EQ(again, bytes);

    // Version 1 restores ids 0..12 and keeps the rest.
    std::vector<double> values(kRevParamCount);
    RevDefaultNormalizedValues(values.data());
    values[kRevSize] = 0.3;
    std::vector<uint8_t> v1(kRevStateV1Size);
    RevWriteStateV1(values.data(), v1.data());
    ASSERT_EQ(q->setState(v1), kResultOk);
    ASSERT_TRUE(q->getState(again));
    RevStateData d;
    ASSERT_TRUE(RevReadState(again.data(), again.size(), d));
    EXPECT_EQ(d.values[kRevSize], 0.3);
    // Id 22 sits at index 21, so the stored list can't be indexed by id throughout. Its 0.6 came
    // from the earlier version 2 state.
    EXPECT_EQ(d.values[kRevMix - 1], 0.6);  // index of id 22 in the version 2 list

    // NaN, short streams and unknown versions are refused whole.
    std::vector<uint8_t> nan = bytes;
    const double bad = std::numeric_limits<double>::quiet_NaN();
    // Values are 8-byte doubles after 4 leading bytes, so this overwrites the entry at index 20.
    std::memcpy(nan.data() + 4 + 8 * 20, &bad, 8);
    std::vector<uint8_t> shortV1(v1.begin(), v1.end() - 1);
    std::vector<uint8_t> v3 = v1;
    v3[0] = 3;
    for (const auto* s : {&nan, &shortV1, &v3})
        EXPECT_EQ(q->setState(*s, false), kResultFalse);
    ASSERT_TRUE(q->getState(again));
    ASSERT_TRUE(RevReadState(again.data(), again.size(), d));
    // The NaN state carries a size of 0.8, so applying its entries before reaching the bad one
    // would show up here.
    EXPECT_EQ(d.values[kRevSize], 0.3);
}

TEST(RevModule, MidiLearnAndPlayThroughTheHost)
{
    auto p = LoadRev();
    ASSERT_TRUE(p);
    FUnknownPtr<IMidiMapping> mapping(p->controller());
    ASSERT_TRUE(mapping);
    ParamID id = 0;
    // Channel 5 doesn't enter the id: the result is just the first proxy id plus the controller
    // number.
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 5, 20, id), kResultTrue);
    EXPECT_EQ(id, static_cast<ParamID>(kRevMidiCcParamFirst + 20));
    EXPECT_EQ(mapping->getMidiControllerAssignment(1, 0, 20, id), kResultFalse);
    // Number 128 is aftertouch in VST 3, just past the 0 to 127 of real controllers.
    EXPECT_EQ(mapping->getMidiControllerAssignment(0, 0, 128, id), kResultFalse);

    ASSERT_TRUE(p->start(48000.0, 64));
    Block32 in = Noise32(64);
    std::vector<std::vector<float>> out;
    // The view chooses the target (id 3, diffusion) in the controller; the host arms learning.
    ASSERT_EQ(p->controller()->setParamNormalized(kRevLearnTarget, 3.0 / 255), kResultOk);
    // The target has to be set before learning is armed, because the next controller to move is
    // bound to it.
    ASSERT_EQ(p->process32(in, out, 64, {{kRevMidiLearn, 0, 1.0}}), kResultOk);

    std::vector<ParamPoint> points;
    const ParamID cc20 = kRevMidiCcParamFirst + 20;
    // This move is spent on learning. It switches learning off and reports controller 20, but
    // diffusion itself isn't reported as changed.
    ASSERT_EQ(p->process32(in, out, 64, {{cc20, 0, 64.0 / 127}}, &points), kResultOk);
    std::vector<ParamPoint> report = NonMeters(points);
    ASSERT_EQ(report.size(), 2u);
    EXPECT_EQ(report[0].id, static_cast<ParamID>(kRevMidiLearn));
    EXPECT_EQ(report[0].value, 0.0);
    EXPECT_EQ(report[1].id, static_cast<ParamID>(kRevLearnedCc));
    EXPECT_DOUBLE_EQ(report[1].value, 20.0 / 127);

    points.clear();
    // Now that the binding exists, the same controller drives id 3 directly.
    ASSERT_EQ(p->process32(in, out, 64, {{cc20, 0, 1.0}}, &points), kResultOk);
    report = NonMeters(points);
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(report[0].id, 3u);
    EXPECT_EQ(report[0].value, 1.0);

    // The map is saved with the state.
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(p->getState(bytes));
    RevStateData d;
    ASSERT_TRUE(RevReadState(bytes.data(), bytes.size(), d));
    ASSERT_EQ(d.map.midiMapCount, 1);
    EXPECT_EQ(d.map.midiCcs[0], 20);
    EXPECT_EQ(d.map.midiTargets[0], 3);
    EXPECT_EQ(d.values[3], 1.0);
}

// The tail the host is told follows the settings: finite from the decay and pre-delay,
// infinite while frozen.
TEST(RevModule, TailSamples)
{
    auto p = LoadRev();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->start(48000, 512));
    const uint32 tail = p->processor()->getTailSamples();
    EXPECT_GT(tail, 2u * 48000u);  // the default 2.5 s decay
    EXPECT_LT(tail, 20u * 48000u);
    std::vector<std::vector<float>> out;
    ASSERT_EQ(p->process32(Noise32(512), out, 512, {{kRevRt60, 0, RevPlainToNormalized(kRevRt60, 8.0)}}), kResultOk);
    const uint32 longer = p->processor()->getTailSamples();
    // Going from 2.5 s to 8 s adds 5.5 s of decay, so a margin of 4 s leaves room for how the tail
    // is computed.
    EXPECT_GT(longer, tail + 4u * 48000u);
    ASSERT_EQ(p->process32(Noise32(512), out, 512, {{kRevFreeze, 0, 1.0}}), kResultOk);
    EXPECT_EQ(p->processor()->getTailSamples(), kInfiniteTail);
    ASSERT_EQ(p->process32(Noise32(512), out, 512, {{kRevFreeze, 0, 0.0}}), kResultOk);
    // Unfreezing must give back exactly the earlier tail.
    EXPECT_EQ(p->processor()->getTailSamples(), longer);
}

}  // namespace
}  // namespace qelmar::reverb
