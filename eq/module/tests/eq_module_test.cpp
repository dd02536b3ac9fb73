// The equalizer module through its real binary in the headless host.
#include "eq/eq_meters.h"
#include "eq/eq_params.h"
#include "eq/eq_state.h"
#include "tests/host/test_host.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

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

namespace qelmar::eq {
namespace {

constexpr double kPi = 3.14159265358979323846;
using Block32 = std::vector<std::vector<std::vector<float>>>;

// A failed load is only recorded by EXPECT_TRUE and returned as a null pointer, so each test must
// check the result with ASSERT_TRUE before it touches the plugin.
std::unique_ptr<Plugin> LoadEq()
{
    std::string error;
    auto p = Plugin::Load(test::BundlePath("qelmar_eq"), error);
    EXPECT_TRUE(p) << error;
    return p;
}

// Builds one bus with two identical channels at 48 kHz, the rate the tests start the plugin with.
// The offset is the number of samples already rendered: block 3 of 512 samples passes 1536 and
// continues the phase, so there is no click at the block edge.
Block32 Sine(int n, double freq, double amp, int offset = 0)
{
    Block32 in(1, std::vector<std::vector<float>>(2, std::vector<float>(n)));
    for (int i = 0; i < n; ++i)
        in[0][0][i] = in[0][1][i] = static_cast<float>(amp * std::sin(2 * kPi * freq * (offset + i) / 48000.0));
    return in;
}

// Leaves out the first samples so that a filter's settling does not count in the level. The start
// index must be below the vector's length, since the sum is divided by the samples that remain.
double Rms(const std::vector<float>& v, size_t from = 0)
{
    double s = 0;
    for (size_t i = from; i < v.size(); ++i)
        s += double(v[i]) * v[i];
    return std::sqrt(s / double(v.size() - from));
}

std::string Text(IEditController* c, ParamID id, double n)
{
    String128 s{};
    EXPECT_EQ(c->getParamStringByValue(id, n, s), kResultOk);
    return VST3::StringConvert::convert(s);
}

// A message with one integer attribute (key null: none).
tresult SendInt(IComponent* component, const char* id, const char* key, int64 value)
{
    // Asks the component for its connection interface. Without it the result is kNoInterface,
    // which matches none of the results the tests expect.
    FUnknownPtr<IConnectionPoint> cp(component);
    if (!cp)
        return kNoInterface;
    // The new message already holds one reference. The owning pointer takes that one over instead
    // of adding another, so the message is freed when this function returns.
    auto msg = owned(new HostMessage);
    msg->setMessageID(id);
    if (key)
        msg->getAttributes()->setInt(key, value);
    return cp->notify(msg);
}

// Without a band the key is null, so the message carries the id alone and the band argument is
// ignored.
tresult SendAudition(IComponent* component, const char* id, bool withBand, int64 band)
{
    return SendInt(component, id, withBand ? "band" : nullptr, band);
}

// A stream whose writes and reads always fail.
class BrokenStream : public IBStream {
public:
    tresult PLUGIN_API queryInterface(const TUID, void** obj) override
    {
        *obj = nullptr;
        return kNoInterface;
    }
    // The stream lives on the test's stack, so the count is a constant and release must not delete
    // the object.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }
    tresult PLUGIN_API read(void*, int32, int32* n) override
    {
        // Callers may pass null for the count. When it is given, zero bytes are reported together
        // with the failure, so neither the result nor the count looks like progress.
        if (n)
            *n = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API write(void*, int32, int32* n) override
    {
        if (n)
            *n = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API seek(int64, int32, int64*) override { return kResultFalse; }
    tresult PLUGIN_API tell(int64*) override { return kResultFalse; }
};

TEST(EqModule, ParametersAndTexts)
{
    auto p = LoadEq();
    ASSERT_TRUE(p);
    IEditController* c = p->controller();
    // The ids run from 0 to 119 with a gap at 80 to 99, which leaves 100 parameters. An index past
    // 79 is therefore 20 below its id: index 81 is id 101 and index 99 is id 119.
    ASSERT_EQ(c->getParameterCount(), 100);
    ParameterInfo first{}, last{}, type{}, bypass{};
    c->getParameterInfo(0, first);
    c->getParameterInfo(99, last);
    c->getParameterInfo(1, type);
    c->getParameterInfo(81, bypass);
    EXPECT_EQ(first.id, 0u);
    EXPECT_EQ(VST3::StringConvert::convert(first.title), "band1_on");
    EXPECT_EQ(last.id, 119u);
    EXPECT_EQ(VST3::StringConvert::convert(last.title), "band8_solo");
    // A step count of 13 means 14 choices, because a stepped parameter has one value more than it
    // has steps.
    EXPECT_EQ(type.stepCount, 13);
    EXPECT_EQ(type.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
    EXPECT_EQ(bypass.id, 101u);
    EXPECT_EQ(bypass.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass);
    // Walks every parameter of the fresh controller: no id may fall in the gap, and each value
    // must equal its declared default bit for bit.
    for (int i = 0; i < 100; ++i) {
        ParameterInfo info{};
        c->getParameterInfo(i, info);
        EXPECT_FALSE(info.id >= 80 && info.id < 100);
        EXPECT_EQ(c->getParamNormalized(info.id), info.defaultNormalizedValue) << info.id;
    }

    struct {
        ParamID id;
        double plain;
        const char* text;
    } texts[] = {
        {EqBandFreqId(2), 250, "250.0 Hz"},  {EqBandFreqId(6), 10000, "10.00 kHz"},
        {EqBandGainId(0), 0, "+0.0 dB"},     {EqDynThresholdId(0), -30, "-30.0 dB"},
        {EqDynAttackId(0), 10, "10.0 ms"},   {EqDynReleaseId(0), 120, "120.0 ms"},
        {EqDynReleaseId(0), 2000, "2.00 s"}, {kEqOutputId, 0, "+0.0 dB"},
    };
    // Plain values are first turned into normalized ones, as a host would send them. The rows
    // cover the change of unit: 250 stays in Hz while 10000 is shown in kHz, and 120 stays in ms
    // while 2000 is shown in seconds.
    for (const auto& t : texts)
        EXPECT_EQ(Text(c, t.id, EqKindToNormalized(EqParamValueKind(t.id), t.plain)), t.text);
    // The first check reads the shape that band 1 starts with; the second uses the top of the
    // range, 1.0, which must select the last entry of the list.
    EXPECT_EQ(Text(c, EqBandTypeId(0), c->getParamNormalized(EqBandTypeId(0))), "Low Cut 12");
    EXPECT_EQ(Text(c, EqBandTypeId(0), 1.0), "Flat Tilt");

    struct {
        ParamID id;
        const char* text;
        double plain;
    } reads[] = {
        {EqBandFreqId(0), "2.5k", 2500}, {EqBandFreqId(0), "2.5 KHz", 20}, {EqDynReleaseId(0), "2.00 s", 2000},
        {EqBandQId(0), "30", 18},        {EqBandGainId(0), "-30", -24},
    };
    for (const auto& r : reads) {
        // Starts outside the normalized range of 0 to 1, so a call that reports success without
        // writing a value fails the comparison below.
        ParamValue n = -1;
        const std::u16string w = VST3::StringConvert::convert(std::string(r.text));
        // The converted text is kept in a named variable because the call receives only a pointer
        // into it. The casts are needed as the interface takes a non-const character pointer. In
        // the table, a Q of 30 comes back as 18 and a gain of -30 as -24: numbers past the range
        // are accepted and limited.
        ASSERT_EQ(c->getParamValueByString(r.id, const_cast<TChar*>(reinterpret_cast<const TChar*>(w.c_str())), n),
                  kResultOk)
            << r.text;
        EXPECT_NEAR(n, EqKindToNormalized(EqParamValueKind(r.id), r.plain), 1e-12) << r.text;
    }
    ParamValue n = -1;
    const std::u16string abc = u"abc";
    EXPECT_NE(
        c->getParamValueByString(EqBandFreqId(0), const_cast<TChar*>(reinterpret_cast<const TChar*>(abc.c_str())), n),
        kResultOk);
}

TEST(EqModule, ProcessesParameterChangesIn32And64Bit)
{
    // Loads a new plugin for each sample size, so the second pass does not start with the band
    // already raised by the first.
    for (int32 size : {kSample32, kSample64}) {
        auto p = LoadEq();
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->start(48000, 512, size));
        // Band 4 as a +12 dB bell at 1 kHz: a 1 kHz tone grows by about 12 dB once the glide is done.
        const std::vector<ParamPoint> changes = {
            {EqBandFreqId(3), 0, EqKindToNormalized(kEqKindFreq, 1000)},
            {EqBandGainId(3), 0, 0.0},
            {EqBandGainId(3), 100, EqKindToNormalized(kEqKindGain, 12)},  // only the last point counts
        };
        double rmsIn = 0, rmsOut = 0;
        // Twenty blocks are 10240 samples, about 213 ms. The levels are overwritten in each block,
        // so only the last one, long after the glide, reaches the comparison.
        for (int blk = 0; blk < 20; ++blk) {
            Block32 in = Sine(512, 1000, 0.1, blk * 512);
            if (size == kSample32) {
                std::vector<std::vector<float>> out;
                // The changes go in with the first block alone; the later blocks carry none, so
                // the band has to keep its values from block to block.
                ASSERT_EQ(p->process32(in, out, 512, blk == 0 ? changes : std::vector<ParamPoint>{}), kResultOk);
                rmsIn = Rms(in[0][0]);
                rmsOut = Rms(out[0]);
            } else {
                // The 64-bit run gets the same samples widened to double, and its output is
                // narrowed again so that one level function serves both sizes.
                std::vector<std::vector<std::vector<double>>> in64(1, std::vector<std::vector<double>>(2));
                for (int ch = 0; ch < 2; ++ch)
                    in64[0][ch].assign(in[0][ch].begin(), in[0][ch].end());
                std::vector<std::vector<double>> out;
                ASSERT_EQ(p->process64(in64, out, 512, blk == 0 ? changes : std::vector<ParamPoint>{}), kResultOk);
                rmsIn = Rms(in[0][0]);
                std::vector<float> o(out[0].begin(), out[0].end());
                rmsOut = Rms(o);
            }
        }
        EXPECT_NEAR(20 * std::log10(rmsOut / rmsIn), 12.0, 0.3) << size;
        // Bypass passes the input through untouched.
        Block32 in = Sine(512, 1000, 0.1);
        std::vector<std::vector<float>> out;
        if (size == kSample32) {
            ASSERT_EQ(p->process32(in, out, 512, {{kEqBypassId, 0, 1.0}}), kResultOk);
            // Exact equality from the first sample of the block, although the band was adding 12
            // dB in the block before.
            EXPECT_EQ(out[0], in[0][0]);
        }
        // Empty blocks are fine.
        std::vector<std::vector<float>> none;
        EXPECT_EQ(p->process32(Block32(1, std::vector<std::vector<float>>(2)), none, 0), kResultOk);
    }
}

TEST(EqModule, StateRoundTripAndRefusals)
{
    auto p = LoadEq();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->start(48000, 256));
    std::vector<std::vector<float>> out;
    // The parameters reach the processor through a block of audio, so the state saved next shows
    // what the processor holds, not just what the controller was told.
    ASSERT_EQ(p->process32(Sine(256, 500, 0.1), out, 256,
                           {{EqBandGainId(2), 0, 0.8}, {EqSoloId(5), 0, 1.0}, {kEqAutoGainId, 0, 1.0}}),
              kResultOk);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(p->getState(saved));
    ASSERT_EQ(saved.size(), kEqStateBytes);
    // The state opens with a 4-byte version, followed by one 8-byte value per slot. The parameter
    // with id n is therefore at byte 4 + 8n, while the solo values start at byte 740, which puts
    // that of band index 5 at 780.
    EXPECT_EQ(ReadInt32Le(saved.data()), 4);
    EXPECT_EQ(ReadFloat64Le(saved.data() + 4 + 8 * EqBandGainId(2)), 0.8);
    EXPECT_EQ(ReadFloat64Le(saved.data() + 740 + 8 * 5), 1.0);

    auto q = LoadEq();
    ASSERT_TRUE(q);
    ASSERT_TRUE(q->start(48000, 256));
    EXPECT_EQ(q->setState(saved), kResultOk);
    std::vector<uint8_t> back;
    ASSERT_TRUE(q->getState(back));
    EXPECT_EQ(back, saved);
    EXPECT_EQ(q->controller()->getParamNormalized(EqBandGainId(2)), 0.8);
    EXPECT_EQ(q->controller()->getParamNormalized(EqSoloId(5)), 1.0);

    // NaN, a short stream and unknown versions are refused whole, by processor and controller.
    std::vector<uint8_t> nan = saved, shortStream(saved.begin(), saved.end() - 8), v5 = saved;
    // Slot 1 gets the bad value and the later slot 3 a valid new one. A loader that merely skipped
    // the bad value would take over the 0.1, and the comparison with the saved bytes would show
    // it.
    WriteFloat64Le(nan.data() + 4 + 8 * 1, std::numeric_limits<double>::quiet_NaN());
    WriteFloat64Le(nan.data() + 4 + 8 * 3, 0.1);
    WriteInt32Le(v5.data(), 5);
    for (const auto* bad : {&nan, &shortStream, &v5}) {
        EXPECT_EQ(q->setState(*bad), kResultFalse);
        // The stream reads straight from the vector's memory and is made anew for each case, so
        // reading starts at byte 0. It begins with one reference, which the release below gives
        // back.
        auto* stream = new MemoryStream(const_cast<uint8_t*>(bad->data()), static_cast<TSize>(bad->size()));
        EXPECT_EQ(q->controller()->setComponentState(stream), kResultFalse);
        stream->release();
    }
    // Checked after all three refusals, so a partial load by any of them would show up as a
    // difference in the bytes.
    ASSERT_TRUE(q->getState(back));
    EXPECT_EQ(back, saved);
    EXPECT_EQ(q->controller()->getParamNormalized(EqBandGainId(1)), 0.5);

    BrokenStream broken;
    EXPECT_EQ(q->component()->getState(&broken), kResultFalse);
    EXPECT_EQ(q->component()->setState(&broken), kResultFalse);
    EXPECT_EQ(q->component()->getState(nullptr), kResultFalse);
}

TEST(EqModule, MeterMessagesAndAudition)
{
    auto p = LoadEq();
    ASSERT_TRUE(p);
    p->captureBinary("meters");
    ASSERT_TRUE(p->start(48000, 512));
    // Opens the editor before the first block; otherwise the messages below would carry no
    // spectrum bins.
    EXPECT_EQ(SendInt(p->component(), kEqEditorMessageId, kEqEditorAttrKey, 1), kResultOk);
    std::vector<int> sentOn;
    for (int blk = 1; blk <= 9; ++blk) {
        std::vector<std::vector<float>> out;
        // The frequency is 64 times 46.875 Hz, that is 3000 Hz, which falls exactly on a bin. The
        // offset keeps the tone continuous over all nine blocks.
        ASSERT_EQ(p->process32(Sine(512, 46.875 * 64, 1.0, (blk - 1) * 512), out, 512), kResultOk);
        for (const auto& m : p->takeMessages()) {
            if (m.id != kEqMeterMessageId)
                continue;
            sentOn.push_back(blk);
            ASSERT_EQ(m.binary.size(), 1980u);
            MeterBlock b;
            // The payload is a plain byte vector, so it is copied into a real block instead of
            // being read through a cast pointer.
            std::memcpy(&b, m.binary.data(), sizeof b);
            EXPECT_EQ(b.binCount, 480);
            EXPECT_EQ(b.sampleRate, 48000.0f);
            // Bins 46.875 Hz apart span 1024 samples at 48 kHz. After block 1 only 512 have
            // arrived, so the levels are judged from the second message on.
            if (blk > 1) {
                float best = -200;
                for (float v : b.spectrumDb)
                    best = std::max(best, v);
                EXPECT_NEAR(best, 0.0, 0.3);  // a full-scale sine on bin 64
                EXPECT_NEAR(b.outputPeakDb, 0.0, 0.2);
            }
        }
    }
    // One message per four blocks of 512 is one per 2048 samples, about 43 ms. The loop below uses
    // blocks of 2048 so that each call yields a message.
    EXPECT_EQ(sentOn, (std::vector<int>{1, 5, 9}));

    // The spectrum only while an editor is open; the levels always. Values other than 0 and 1
    // and a missing attribute change nothing.
    struct {
        const char* key;
        int64 value;
        int32 binCount;
    } editor[] = {
        {"open", 0, 0}, {"open", 2, 0}, {"open", 1, 480}, {"open", -1, 480}, {nullptr, 0, 480}, {"open", 0, 0},
    };
    // The rows build on each other: the value 2 must leave the editor closed as the row before set
    // it, and -1 must leave it open. Ignored messages still return kResultOk.
    for (const auto& e : editor) {
        EXPECT_EQ(SendInt(p->component(), kEqEditorMessageId, e.key, e.value), kResultOk);
        std::vector<std::vector<float>> out;
        ASSERT_EQ(p->process32(Sine(2048, 46.875 * 64, 1.0), out, 2048), kResultOk);
        const auto messages = p->takeMessages();
        ASSERT_FALSE(messages.empty());
        MeterBlock b;
        ASSERT_EQ(messages.back().binary.size(), sizeof b);
        std::memcpy(&b, messages.back().binary.data(), sizeof b);
        EXPECT_EQ(b.binCount, e.binCount) << (e.key ? e.key : "none") << " " << e.value;
        EXPECT_EQ(b.sampleRate, 48000.0f);
        EXPECT_NEAR(b.outputPeakDb, 0.0, 0.2);
    }

    // Audition: band 4 (800 Hz) alone; band 9 means none; a missing band changes nothing.
    EXPECT_EQ(SendAudition(p->component(), kEqAuditionMessageId, true, 3), kResultOk);
    EXPECT_EQ(SendAudition(p->component(), kEqAuditionMessageId, false, 0), kResultOk);
    // The band attribute is valid here, so it is the message id alone that makes the processor
    // decline.
    EXPECT_EQ(SendAudition(p->component(), kEqMeterMessageId, true, 3), kNotImplemented);
    std::vector<std::vector<float>> out;
    ASSERT_EQ(p->process32(Sine(4096, 8000, 0.5), out, 4096), kResultOk);
    // The first 1024 samples, about 21 ms, are skipped while the filter settles. A sine of
    // amplitude 0.5 has a level of 0.354, so 0.05 means strongly damped, and the 0.3 used below
    // means nearly whole.
    EXPECT_LT(Rms(out[0], 1024), 0.05);  // 8 kHz is far outside the 800 Hz band-pass
    EXPECT_EQ(SendAudition(p->component(), kEqAuditionMessageId, true, 9), kResultOk);
    ASSERT_EQ(p->process32(Sine(4096, 8000, 0.5), out, 4096), kResultOk);
    EXPECT_GT(Rms(out[0], 1024), 0.3);
}

TEST(EqModule, AuditionEndsOnRestartAndStateLoad)
{
    auto p = LoadEq();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->start(48000, 4096));
    std::vector<std::vector<float>> out;
    std::vector<uint8_t> state;
    // Saved before any audition starts, so loading it later brings back ordinary settings.
    ASSERT_TRUE(p->getState(state));

    // Band 4 (800 Hz) alone keeps 8 kHz out, until the processor restarts or loads a state.
    EXPECT_EQ(SendAudition(p->component(), kEqAuditionMessageId, true, 3), kResultOk);
    ASSERT_EQ(p->process32(Sine(4096, 8000, 0.5), out, 4096), kResultOk);
    EXPECT_LT(Rms(out[0], 1024), 0.05);
    p->stop();
    ASSERT_TRUE(p->start(48000, 4096));
    ASSERT_EQ(p->process32(Sine(4096, 8000, 0.5), out, 4096), kResultOk);
    EXPECT_GT(Rms(out[0], 1024), 0.3);

    // The restart has ended the first audition, so it is requested again to test loading a state
    // on its own.
    EXPECT_EQ(SendAudition(p->component(), kEqAuditionMessageId, true, 3), kResultOk);
    ASSERT_EQ(p->process32(Sine(4096, 8000, 0.5), out, 4096), kResultOk);
    EXPECT_LT(Rms(out[0], 1024), 0.05);
    ASSERT_EQ(p->setState(state), kResultOk);
    ASSERT_EQ(p->process32(Sine(4096, 8000, 0.5), out, 4096), kResultOk);
    EXPECT_GT(Rms(out[0], 1024), 0.3);
}

TEST(EqModule, ControllerChecksMeterMessages)
{
    auto p = LoadEq();
    ASSERT_TRUE(p);
    FUnknownPtr<IConnectionPoint> cp(p->controller());
    ASSERT_TRUE(cp);
    // The contents are valid in every case, so a refusal can only come from the id, the key or the
    // size. Each failing row changes just one of the three.
    MeterBlock block = InitialMeterBlock();
    struct {
        const char* id;
        const char* key;
        uint32 size;
        tresult result;
    } cases[] = {
        {"qelmar.meter", "meters", 1980, kResultOk},
        {"qelmar.meter", "meters", 1979, kResultFalse},
        {"qelmar.meter", "meter", 1980, kResultFalse},
        {"qelmar.other", "meters", 1980, kResultFalse},
    };
    for (const auto& c : cases) {
        auto msg = owned(new HostMessage);
        msg->setMessageID(c.id);
        msg->getAttributes()->setBinary(c.key, &block, c.size);
        EXPECT_EQ(cp->notify(msg), c.result) << c.id << " " << c.key << " " << c.size;
    }
    // A null message gets its own result, distinct from the kResultFalse for a message that does
    // not fit.
    EXPECT_EQ(cp->notify(nullptr), kInvalidArgument);
}

}  // namespace
}  // namespace qelmar::eq
