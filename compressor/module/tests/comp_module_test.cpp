// The compressor module through its real binary in the headless host.
#include "compressor/comp_meters.h"
#include "compressor/comp_params.h"
#include "compressor/comp_state.h"
#include "tests/host/test_host.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/utility/stringconvert.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/processdata.h"

#include <gtest/gtest.h>

#include <atomic>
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

namespace qelmar::compressor {
namespace {

using Block32 = std::vector<std::vector<std::vector<float>>>;

// Loads the built plug-in bundle. A failure is recorded here with its error text, and the null
// result lets the calling test stop at its own ASSERT_TRUE.
std::unique_ptr<Plugin> LoadComp()
{
    std::string error;
    auto p = Plugin::Load(test::BundlePath("qelmar_comp"), error);
    EXPECT_TRUE(p) << error;
    return p;
}

// Main bus (and, when scAmp is given, the sidechain bus) of alternating +-amp samples.
Block32 Alternating(int n, double mainAmp, int mainChannels = 2, double scAmp0 = -1, double scAmp1 = -1,
                    int scChannels = 2)
{
    // A negative scAmp0 means no sidechain bus at all, while 0 gives a bus that is present but
    // silent. scAmp1 counts only when the sidechain has two channels.
    Block32 in(scAmp0 >= 0 ? 2 : 1);
    in[0].assign(mainChannels, std::vector<float>(n));
    if (scAmp0 >= 0)
        in[1].assign(scChannels, std::vector<float>(n));
    for (int i = 0; i < n; ++i) {
        // Even samples are positive and odd ones negative, so the magnitude is the same at every
        // sample and the settled gain can be worked out by hand.
        const float sign = (i % 2) ? -1.0f : 1.0f;
        for (auto& ch : in[0])
            ch[i] = static_cast<float>(sign * mainAmp);
        if (scAmp0 >= 0) {
            in[1][0][i] = static_cast<float>(sign * scAmp0);
            if (scChannels > 1)
                in[1][1][i] = static_cast<float>(sign * scAmp1);
        }
    }
    return in;
}

// Returns the value of the one gain-reduction point a block must produce, at offset 0. With no
// such point the count check fails and -1 comes back, which lies outside the normalized range.
double GainReductionPoint(const std::vector<ParamPoint>& points)
{
    double v = -1;
    int found = 0;
    for (const ParamPoint& p : points)
        if (p.id == kCompGainReduction) {
            EXPECT_EQ(p.offset, 0);
            v = p.value;
            ++found;
        }
    EXPECT_EQ(found, 1);
    return v;
}

std::string Name(const TChar* s)
{
    return VST3::StringConvert::convert(s);
}

// Checks the buses present after loading, then sends a series of layout requests to the same
// instance, so each accepted case starts from the buses left by the one before.
TEST(CompModule, Buses)
{
    auto p = LoadComp();
    ASSERT_TRUE(p);
    IComponent* c = p->component();
    ASSERT_EQ(c->getBusCount(kAudio, kInput), 2);
    ASSERT_EQ(c->getBusCount(kAudio, kOutput), 1);
    struct Expect {
        BusDirection dir;
        int32 index;
        const char* name;
        BusType type;
        uint32 flags;
        int32 channels;
    };
    const Expect initial[] = {
        {kInput, 0, "Stereo In", kMain, BusInfo::kDefaultActive, 2},
        {kInput, 1, "Sidechain", kAux, 0, 2},
        {kOutput, 0, "Stereo Out", kMain, BusInfo::kDefaultActive, 2},
    };
    for (const Expect& e : initial) {
        BusInfo info{};
        ASSERT_EQ(c->getBusInfo(kAudio, e.dir, e.index, info), kResultOk);
        EXPECT_EQ(Name(info.name), e.name);
        EXPECT_EQ(info.busType, e.type);
        EXPECT_EQ(info.flags, e.flags);
        EXPECT_EQ(info.channelCount, e.channels);
    }

    const SpeakerArrangement M = SpeakerArr::kMono, S = SpeakerArr::kStereo, five = SpeakerArr::k51;
    struct Case {
        std::vector<SpeakerArrangement> in, out;
        tresult result;
        int32 mainChannels, sidechainChannels;
    };
    // Main input and output must match and be mono or stereo, while the sidechain may differ from
    // them. A 5.1 bus, a third input and a missing output are refused. A request that names only
    // the main input still ends with a two-channel sidechain.
    const Case cases[] = {
        {{M}, {S}, kResultFalse, 0, 0},       {{S, five}, {S}, kResultFalse, 0, 0},
        {{five}, {five}, kResultFalse, 0, 0}, {{S, S, S}, {S}, kResultFalse, 0, 0},
        {{S}, {}, kResultFalse, 0, 0},        {{S}, {S}, kResultOk, 2, 2},
        {{S, M}, {S}, kResultOk, 2, 1},       {{M, S}, {M}, kResultOk, 1, 2},
        {{M}, {M}, kResultOk, 1, 2},
    };
    for (const Case& k : cases) {
        std::vector<SpeakerArrangement> in = k.in, out = k.out;
        // An empty list goes in as a null pointer with count 0, which is how the case without
        // outputs reaches the plug-in.
        const tresult r =
            p->processor()->setBusArrangements(in.empty() ? nullptr : in.data(), static_cast<int32>(in.size()),
                                               out.empty() ? nullptr : out.data(), static_cast<int32>(out.size()));
        EXPECT_EQ(r, k.result) << k.in.size() << " " << k.out.size();
        // Refused cases have no layout to compare; the zeros in their channel columns are fillers.
        if (r != kResultOk)
            continue;
        BusInfo info{};
        ASSERT_EQ(c->getBusInfo(kAudio, kInput, 0, info), kResultOk);
        // An accepted request rebuilds the buses under shorter names, so "Stereo In" becomes "In"
        // even when the layout stays stereo.
        EXPECT_EQ(Name(info.name), "In");
        EXPECT_EQ(info.channelCount, k.mainChannels);
        ASSERT_EQ(c->getBusInfo(kAudio, kInput, 1, info), kResultOk);
        EXPECT_EQ(Name(info.name), "Sidechain");
        EXPECT_EQ(info.busType, kAux);
        EXPECT_EQ(info.flags, 0u);
        EXPECT_EQ(info.channelCount, k.sidechainChannels);
        ASSERT_EQ(c->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
        EXPECT_EQ(Name(info.name), "Out");
        EXPECT_EQ(info.channelCount, k.mainChannels);
    }
}

TEST(CompModule, Parameters)
{
    auto p = LoadComp();
    ASSERT_TRUE(p);
    IEditController* ctrl = p->controller();
    ASSERT_EQ(ctrl->getParameterCount(), kCompParamCount);
    for (int32 i = 0; i < kCompParamCount; ++i) {
        SCOPED_TRACE(i);
        ParameterInfo info{};
        ASSERT_EQ(ctrl->getParameterInfo(i, info), kResultOk);
        // The id equals the list index, so one number addresses both the controller's parameter
        // list and the compressor's own parameter tables.
        EXPECT_EQ(info.id, static_cast<ParamID>(i));
        EXPECT_EQ(Name(info.title), kCompParamKeys[i]);
        EXPECT_EQ(Name(info.units), "");
        const CompParamRole role = CompParamRoleOf(i);
        const int32 flags = role == CompParamRole::Meter    ? ParameterInfo::kIsReadOnly
                            : role == CompParamRole::Bypass ? ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass
                                                            : ParameterInfo::kCanAutomate;
        EXPECT_EQ(info.flags, flags);
        // In VST3 a step count of 1 marks a two-state parameter and 0 a continuous one.
        EXPECT_EQ(info.stepCount, role == CompParamRole::Switch || role == CompParamRole::Bypass ? 1 : 0);
        EXPECT_NEAR(info.defaultNormalizedValue, CompDefaultNormalized(i), 1e-12);
        EXPECT_NEAR(ctrl->getParamNormalized(i), CompDefaultNormalized(i), 1e-12);
    }
    struct Text {
        ParamID id;
        double normalized;
        const char* text;
    };
    // The threshold runs from -60 to 0 dB, so 0.7 reads -60 + 0.7 * 60 = -18 dB. The meter's full
    // scale is 30 dB, so 12.5 / 30 reads 12.5 dB. Ratios lose a decimal between 4.00 and 12.5, and
    // the top of the range reads as infinite.
    const Text texts[] = {
        {kCompRatio, CompDefaultNormalized(kCompRatio), "4.00:1"},
        {kCompRatio, 1.0, "inf:1"},
        {kCompRatio, CompPlainToNormalized(kCompRatio, 12.5), "12.5:1"},
        {kCompThreshold, 0.7, "-18.0 dB"},
        {kCompAttack, CompDefaultNormalized(kCompAttack), "10.00 ms"},
        {kCompMix, 1.0, "100 %"},
        {kCompGainReduction, 12.5 / 30, "12.5 dB"},
        {kCompBypass, 1.0, "On"},
        {kCompExtSidechain, 0.0, "Off"},
    };
    for (const Text& t : texts) {
        String128 s{};
        ASSERT_EQ(ctrl->getParamStringByValue(t.id, t.normalized, s), kResultOk);
        EXPECT_EQ(Name(s), t.text) << t.id;
    }
    ParamValue v = 0;
    // The typed text includes its unit. The level of -30 dB is the middle of the range, so it must
    // come back as (-30 + 60) / 60 = 0.5.
    EXPECT_EQ(ctrl->getParamValueByString(kCompThreshold, const_cast<TChar*>(STR16("-30 dB")), v), kResultOk);
    EXPECT_NEAR(v, 0.5, 1e-12);
}

TEST(CompModule, DefaultsOnAlternatingHalfScale)
{
    auto p = LoadComp();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->start(48000, 512));
    std::vector<std::vector<float>> out;
    std::vector<ParamPoint> changes;
    double gr = 0;
    // A hundred blocks of 512 samples last just over one second at 48 kHz, long enough for the
    // gain to settle. Only the last reading is kept, but the point must be there in each block.
    for (int b = 0; b < 100; ++b) {
        ASSERT_EQ(p->process32(Alternating(512, 0.5), out, 512, {}, &changes), kResultOk);
        gr = GainReductionPoint(changes);
    }
    // The level 0.5 is -6.02 dB, which is 11.98 dB over the default threshold of -18 dB. At 4:1
    // three quarters of that is taken off: 8.985 dB, or 8.985 / 30 = 0.2995 on the meter scale.
    // The output is then 0.5 * 10^(-8.985 / 20) = 0.1777.
    EXPECT_NEAR(gr, 0.2995, 5e-5);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_NEAR(std::fabs(out[0][511]), 0.1777, 5e-5);
    EXPECT_NEAR(std::fabs(out[1][3]), 0.1777, 5e-5);

    // Bypass: the input comes out unchanged and the meter parameter reads 0.
    const Block32 in = Alternating(512, 0.5);
    ASSERT_EQ(p->process32(in, out, 512, {{kCompBypass, 0, 1.0}}, &changes), kResultOk);
    EXPECT_EQ(GainReductionPoint(changes), 0.0);
    EXPECT_EQ(out[0], in[0][0]);
    EXPECT_EQ(out[1], in[0][1]);
}

// Keeps the main signal quiet and puts half scale on the sidechain, so that a reduction can come
// only from the sidechain. Each case uses its own plug-in and bus layout.
TEST(CompModule, SidechainSources)
{
    const SpeakerArrangement M = SpeakerArr::kMono, S = SpeakerArr::kStereo;
    struct Case {
        const char* name;
        SpeakerArrangement main, sidechain;
        double ext;
        double sc0, sc1;
        double gr;  // settled normalized gain reduction
    };
    const double c = 0.2995;
    // The value c is the reading that a half-scale main signal gives with default settings. With a
    // mono main bus only sidechain channel 0 counts, so 0.5 on channel 1 alone gives no reduction.
    // A mono sidechain is enough to drive a stereo main bus.
    const Case cases[] = {
        {"external off", S, S, 0.0, 0.5, 0.5, 0},
        {"stereo sidechain", S, S, 1.0, 0.5, 0.5, c},
        {"mono sidechain, stereo main", S, M, 1.0, 0.5, 0, c},
        {"stereo sidechain, mono main: channel 1 unused", M, S, 1.0, 0, 0.5, 0},
        {"stereo sidechain, mono main", M, S, 1.0, 0.5, 0, c},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        auto p = LoadComp();
        ASSERT_TRUE(p);
        SpeakerArrangement ins[2] = {k.main, k.sidechain}, outs[1] = {k.main};
        // The layout is agreed before processing starts. The output takes the main input's
        // arrangement, because a pair that differs is refused.
        ASSERT_EQ(p->processor()->setBusArrangements(ins, 2, outs, 1), kResultOk);
        ASSERT_TRUE(p->start(48000, 512));
        const int mainCh = k.main == M ? 1 : 2, scCh = k.sidechain == M ? 1 : 2;
        std::vector<std::vector<float>> out;
        std::vector<ParamPoint> changes;
        double gr = -1;
        for (int b = 0; b < 100; ++b) {
            std::vector<ParamPoint> in;
            // Both parameters are sent with the first block only and must hold for the other 99.
            // Stereo link is 0 so that one channel's level does not act on the other.
            if (b == 0)
                in = {{kCompExtSidechain, 0, k.ext}, {kCompStereoLink, 0, 0.0}};
            // A quiet main (-40 dB) never reaches the knee on its own.
            ASSERT_EQ(p->process32(Alternating(512, 0.01, mainCh, k.sc0, k.sc1, scCh), out, 512, in, &changes),
                      kResultOk);
            gr = GainReductionPoint(changes);
        }
        EXPECT_NEAR(gr, k.gr, 1e-4);
        ASSERT_EQ(static_cast<int>(out.size()), mainCh);
        // The gain for 8.985 dB of reduction is 10^(-8.985 / 20) = 0.3554. It must act on the main
        // signal of 0.01, not on the sidechain signal that caused it.
        if (k.gr > 0)
            EXPECT_NEAR(std::fabs(out[0][10]), 0.01 * 0.3554, 2e-5);
    }
}

TEST(CompModule, MeterCadence)
{
    struct Case {
        int32 block;
        const char* pattern;
    };
    // A pattern has one character for each block: S where a meter message went out, a dot where
    // none did. Blocks of 512 send on blocks 0, 4 and 8, which is every 2048 samples or about 43
    // ms at 48 kHz. Blocks of 4096 are longer than that interval, so each sends exactly one.
    const Case cases[] = {{512, "S...S...S..."}, {4096, "SSSS"}};
    for (const Case& k : cases) {
        auto p = LoadComp();
        ASSERT_TRUE(p);
        p->captureBinary(kCompMeterAttribute);
        ASSERT_TRUE(p->start(48000, k.block));
        // Drops whatever was sent before the first block, so that the pattern counts only messages
        // from processing.
        p->takeMessages();
        std::string got;
        std::vector<std::vector<float>> out;
        for (size_t b = 0; b < std::strlen(k.pattern); ++b) {
            ASSERT_EQ(p->process32(Alternating(k.block, 0.5), out, k.block), kResultOk);
            const auto messages = p->takeMessages();
            ASSERT_LE(messages.size(), 1u);
            got += messages.empty() ? '.' : 'S';
            for (const auto& m : messages) {
                EXPECT_EQ(m.id, kCompMeterMessageId);
                ASSERT_EQ(m.binary.size(), 24u);
                const CompMeterBlock block = CompMeterBlockFromBytes(m.binary.data());
                EXPECT_EQ(block.sampleRateHz, 48000.0f);
                // The peak of the alternating input is 20 * log10(0.5) = -6.02 dB. The output peak
                // is only compared with it, since the gain is still moving during the first blocks
                // and has no simple exact value there.
                EXPECT_NEAR(block.inputPeakDb, 20 * std::log10(0.5), 1e-4);
                EXPECT_LT(block.outputPeakDb, block.inputPeakDb);
            }
        }
        EXPECT_EQ(got, k.pattern) << k.block;
    }
}

// A message whose attribute list is missing.
class BareMessage : public IMessage {
public:
    // FUNKNOWN_CTOR starts the reference count at 1, so the code that calls new owns that
    // reference and has to call release.
    BareMessage() { FUNKNOWN_CTOR }
    virtual ~BareMessage() { FUNKNOWN_DTOR }
    // The ID is the one the controller expects, so the refusal in the test can come only from the
    // missing attribute list.
    const char* PLUGIN_API getMessageID() override { return kCompMeterMessageId; }
    void PLUGIN_API setMessageID(const char*) override {}
    IAttributeList* PLUGIN_API getAttributes() override { return nullptr; }
    DECLARE_FUNKNOWN_METHODS
};
IMPLEMENT_FUNKNOWN_METHODS(BareMessage, IMessage, IMessage::iid)

TEST(CompModule, ControllerNotifyChecks)
{
    auto p = LoadComp();
    ASSERT_TRUE(p);
    // The controller takes meters through IConnectionPoint, so the test can call notify directly,
    // with no processor producing the message.
    FUnknownPtr<IConnectionPoint> cp(p->controller());
    ASSERT_TRUE(cp);
    EXPECT_EQ(cp->notify(nullptr), kInvalidArgument);
    auto* bare = new BareMessage;
    EXPECT_EQ(cp->notify(bare), kResultFalse);
    bare->release();

    // One byte longer than a meter block, so that the case with size 25 stays inside the array.
    uint8_t bytes[25] = {};
    CompMeterBlockToBytes(CompMeterBlock{}, bytes);
    struct Case {
        const char* id;
        const char* attr;
        uint32 size;
        tresult result;
    };
    // Only the right message ID, attribute name and size together are accepted, and sizes 23 and
    // 25 test both sides of 24. The strings are written out here, so a change to the shared
    // constants makes this table fail.
    const Case cases[] = {
        {"qelmar.comp.meters", "meters", 24, kResultOk},
        {"qelmar.comp.meters", "meters", 23, kResultFalse},
        {"qelmar.comp.meters", "meters", 25, kResultFalse},
        {"qelmar.comp.meters", "meters", 0, kResultFalse},
        {"qelmar.comp.meters", "levels", 24, kResultFalse},
        {"qelmar.meter", "meters", 24, kResultFalse},
        {"", "meters", 24, kResultFalse},
    };
    for (const Case& k : cases) {
        // owned takes over the reference made by new without adding one, so the message is freed
        // at the end of each pass.
        IPtr<IMessage> m = owned(new HostMessage);
        m->setMessageID(k.id);
        m->getAttributes()->setBinary(k.attr, bytes, k.size);
        EXPECT_EQ(cp->notify(m), k.result) << k.id << " " << k.attr << " " << k.size;
    }
}

// A stream that takes no bytes.
class FullStream : public IBStream {
public:
    FullStream() { FUNKNOWN_CTOR }
    virtual ~FullStream(){FUNKNOWN_DTOR} tresult PLUGIN_API read(void*, int32, int32* n) override
    {
        // Callers of IBStream may pass null for the byte count, so the pointer is checked before
        // it is written.
        if (n)
            *n = 0;
        return kResultFalse;
    }
    // Reports zero bytes and a failure, while seek and tell below succeed. A getState call on this
    // stream therefore fails on the transfer itself and not on positioning.
    tresult PLUGIN_API write(void*, int32, int32* n) override
    {
        if (n)
            *n = 0;
        return kResultFalse;
    }
    tresult PLUGIN_API seek(int64, int32, int64* r) override
    {
        if (r)
            *r = 0;
        return kResultOk;
    }
    tresult PLUGIN_API tell(int64* r) override
    {
        if (r)
            *r = 0;
        return kResultOk;
    }
    DECLARE_FUNKNOWN_METHODS
};
IMPLEMENT_FUNKNOWN_METHODS(FullStream, IBStream, IBStream::iid)

std::vector<uint8_t> StateWith(const std::vector<double>& values, int32_t version = 1)
{
    std::vector<uint8_t> s(kCompStateSize);
    double all[kCompWritableCount] = {};
    for (size_t i = 0; i < values.size() && i < kCompWritableCount; ++i)
        all[i] = values[i];
    CompWriteState(all, s.data());
    // Overwrites the first byte of the four-byte header, which holds 1 in a freshly saved state.
    s[0] = static_cast<uint8_t>(version);
    // The whole state is written first and then cut to the length of the list, so a short list
    // gives a truncated stream: ten values leave 4 + 8 * 10 = 84 bytes.
    s.resize(4 + 8 * std::min<size_t>(values.size(), kCompWritableCount));
    return s;
}

// Goes through a fresh state, a round trip, refused states and failing streams on one instance.
// After a refusal the state is read again and must equal, byte for byte, the last accepted one.
TEST(CompModule, ProcessorState)
{
    auto p = LoadComp();
    ASSERT_TRUE(p);
    std::vector<uint8_t> fresh;
    ASSERT_TRUE(p->getState(fresh));
    // A header of 4 bytes and 11 doubles: 4 + 8 * 11 = 92.
    ASSERT_EQ(fresh.size(), 92u);
    EXPECT_EQ(fresh[0], 1);

    const std::vector<double> values = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 1.0, 0.5, 0.0};
    ASSERT_EQ(p->setState(StateWith(values), false), kResultOk);
    std::vector<uint8_t> saved;
    ASSERT_TRUE(p->getState(saved));
    EXPECT_EQ(saved, StateWith(values));

    std::vector<double> withNan = values, withInf = values;
    withNan[4] = std::numeric_limits<double>::quiet_NaN();
    withInf[9] = -std::numeric_limits<double>::infinity();
    // Each entry breaks one rule: the version, the length with ten values instead of eleven, a
    // NaN, an infinity, and a stream with no bytes at all.
    const std::vector<uint8_t> refused[] = {
        StateWith(values, 2),
        StateWith(std::vector<double>(values.begin(), values.begin() + 10)),
        StateWith(withNan),
        StateWith(withInf),
        {},
    };
    for (const auto& s : refused) {
        EXPECT_EQ(p->setState(s, false), kResultFalse) << s.size();
        std::vector<uint8_t> now;
        ASSERT_TRUE(p->getState(now));
        EXPECT_EQ(now, saved);
    }

    auto* full = new FullStream;
    EXPECT_EQ(p->component()->getState(full), kResultFalse);
    EXPECT_EQ(p->component()->setState(full), kResultFalse);
    full->release();
    EXPECT_EQ(p->component()->getState(nullptr), kResultFalse);
    EXPECT_EQ(p->component()->setState(nullptr), kResultFalse);

    // A restored state drives the audio: bypass on, so the output equals the input.
    std::vector<double> bypassed(kCompWritableCount, 0.5);
    bypassed[kCompBypass] = 1.0;
    // Processing starts before the state is set, and the process call below carries no parameter
    // changes. The bypass can therefore reach the audio only through setState on a running
    // processor.
    ASSERT_TRUE(p->start(48000, 256));
    ASSERT_EQ(p->setState(StateWith(bypassed), false), kResultOk);
    std::vector<std::vector<float>> out;
    const Block32 in = Alternating(256, 0.5);
    ASSERT_EQ(p->process32(in, out, 256), kResultOk);
    EXPECT_EQ(out[0], in[0][0]);
}

// The controller applies values one by one as it reads them, so those ahead of a bad or missing
// value stay applied although the call returns kResultFalse. The processor, in contrast, is
// expected to keep its old state after a refusal.
TEST(CompModule, ControllerState)
{
    struct Case {
        const char* name;
        std::vector<uint8_t> stream;
        tresult result;
        int applied;
    };
    const std::vector<double> values = {0.11, 0.22, 0.33, 0.44, 0.55, 0.66, 0.77, 0.88, 1.0, 0.25, 1.0};
    std::vector<double> withNan = values;
    withNan[3] = std::numeric_limits<double>::quiet_NaN();
    // The last column is the number of leading values that must have arrived: five when the stream
    // ends after 4 + 8 * 5 = 44 bytes, three when index 3 holds a NaN, none when the version is
    // refused.
    const Case cases[] = {
        {"whole", StateWith(values), kResultOk, 11},
        {"five doubles", StateWith(std::vector<double>(values.begin(), values.begin() + 5)), kResultFalse, 5},
        {"NaN at 3", StateWith(withNan), kResultFalse, 3},
        {"version 2", StateWith(values, 2), kResultFalse, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A new plug-in for each case, so that parameters past the applied ones still hold their
        // defaults.
        auto p = LoadComp();
        ASSERT_TRUE(p);
        // This MemoryStream works on the vector's own bytes and does not own them, so k.stream has
        // to outlive it. The const_cast is there because the constructor takes a non-const
        // pointer.
        auto* stream = new MemoryStream(const_cast<uint8_t*>(k.stream.data()), static_cast<TSize>(k.stream.size()));
        EXPECT_EQ(p->controller()->setComponentState(stream), k.result);
        stream->release();
        for (int i = 0; i < kCompWritableCount; ++i) {
            const double expect = i < k.applied ? values[i] : CompDefaultNormalized(i);
            EXPECT_NEAR(p->controller()->getParamNormalized(i), expect, 1e-12) << i;
        }
    }
    auto p = LoadComp();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->controller()->setComponentState(nullptr), kResultFalse);
}

TEST(CompModule, LongBlocksAndSampleSizes)
{
    // A block above the declared maximum, 32 and 64 bits: all give the same samples.
    std::vector<std::vector<float>> results[2];
    std::vector<std::vector<double>> wide;
    const int n = 1000;
    Block32 in(1, std::vector<std::vector<float>>(2, std::vector<float>(n)));
    for (int i = 0; i < n; ++i) {
        in[0][0][i] = static_cast<float>(0.8 * std::sin(0.01 * i));
        in[0][1][i] = static_cast<float>(0.5 * std::cos(0.013 * i));
    }
    // With a maximum of 128 the 1000-sample block is larger than what was announced; with 1024 it
    // fits.
    const int32 maxBlocks[2] = {128, 1024};
    for (int k = 0; k < 2; ++k) {
        auto p = LoadComp();
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->start(48000, maxBlocks[k]));
        // Three blocks in a row carry gain and filter state from one to the next, so the compared
        // output also depends on how the earlier ones ended.
        for (int b = 0; b < 3; ++b)
            ASSERT_EQ(p->process32(in, results[k], n), kResultOk);
    }
    auto p = LoadComp();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->start(48000, 1024, kSample64));
    std::vector<std::vector<std::vector<double>>> in64(1, std::vector<std::vector<double>>(2, std::vector<double>(n)));
    // The input is widened from the floats and not computed again in double, so both sample sizes
    // start from identical numbers.
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < n; ++i)
            in64[0][j][i] = in[0][j][i];
    for (int b = 0; b < 3; ++b)
        ASSERT_EQ(p->process64(in64, wide, n), kResultOk);
    ASSERT_EQ(results[0].size(), 2u);
    for (int j = 0; j < 2; ++j) {
        EXPECT_EQ(results[0][j], results[1][j]);
        // There is no tolerance here: the 64-bit result, rounded to float, must be exactly the
        // 32-bit result.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(results[0][j][i], static_cast<float>(wide[j][i])) << j << " " << i;
    }
}

// The SDK's host object, counting the messages a plug-in asks it for.
class CountingHost : public IHostApplication {
public:
    CountingHost() { FUNKNOWN_CTOR }
    virtual ~CountingHost(){FUNKNOWN_DTOR} tresult PLUGIN_API getName(String128 name) override
    {
        return base->getName(name);
    }
    tresult PLUGIN_API createInstance(TUID cid, TUID iid, void** obj) override
    {
        // A plug-in asks for a message by passing IMessage's id as the class ID. Counting such
        // requests and then forwarding the call lets the plug-in go on as with a normal host.
        if (FUID::fromTUID(cid) == IMessage::iid)
            ++messages;
        return base->createInstance(cid, iid, obj);
    }
    // The wrapped SDK host does the real work and is released together with this object.
    IPtr<HostApplication> base = owned(new HostApplication);
    std::atomic<int> messages{0};
    DECLARE_FUNKNOWN_METHODS
};
IMPLEMENT_FUNKNOWN_METHODS(CountingHost, IHostApplication, IHostApplication::iid)

// A controller stand-in that keeps what each message carried.
class Recorder : public IConnectionPoint {
public:
    Recorder() { FUNKNOWN_CTOR }
    virtual ~Recorder(){FUNKNOWN_DTOR} tresult PLUGIN_API connect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        const void* data = nullptr;
        uint32 size = 0;
        // A message without a readable binary under the expected name leaves no entry, so the
        // counts in the test cover only complete meter messages.
        if (!message || !message->getAttributes() ||
            message->getAttributes()->getBinary(kCompMeterAttribute, data, size) != kResultOk)
            return kResultFalse;
        // The ID is copied into a std::string and only the size of the data is kept, so nothing
        // refers to the message after the call returns.
        ids.push_back(message->getMessageID());
        sizes.push_back(size);
        return kResultOk;
    }
    std::vector<std::string> ids;
    std::vector<uint32> sizes;
    DECLARE_FUNKNOWN_METHODS
};
IMPLEMENT_FUNKNOWN_METHODS(Recorder, IConnectionPoint, IConnectionPoint::iid)

// The meter message goes out from process without asking the host for a message object, and
// a disconnected peer gets nothing more.
TEST(CompModule, MeterMessageNeedsNoHostMessage)
{
    auto p = LoadComp();
    ASSERT_TRUE(p);
    VST3::UID processorId;
    bool found = false;
    // The processor's class ID is looked up by category, so the test needs no copy of it.
    for (const auto& info : p->module()->getFactory().classInfos())
        if (info.category() == kVstAudioEffectClass) {
            processorId = info.ID();
            found = true;
        }
    ASSERT_TRUE(found);
    // Declared outside the inner block so that both outlive the component, which holds pointers to
    // them. Their initial reference is never released, so balanced addRef and release calls cannot
    // bring the count of these stack objects to zero.
    CountingHost host;
    Recorder recorder;
    {
        auto component = p->module()->getFactory().createInstance<IComponent>(processorId);
        ASSERT_TRUE(component);
        // From here the test plays the host itself: initialize, connect, set up, activate and
        // start processing, with the reverse order at the end.
        ASSERT_EQ(component->initialize(&host), kResultOk);
        FUnknownPtr<IAudioProcessor> processor(component);
        FUnknownPtr<IConnectionPoint> point(component);
        ASSERT_TRUE(processor && point);
        ASSERT_EQ(point->connect(&recorder), kResultOk);
        ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
        ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
        ASSERT_EQ(component->setActive(true), kResultOk);
        processor->setProcessing(true);
        HostProcessData data;
        ASSERT_TRUE(data.prepare(*component, 512, kSample32));
        data.numSamples = 512;
        for (int32 c = 0; c < data.inputs[0].numChannels; ++c)
            for (int i = 0; i < 512; ++i)
                data.inputs[0].channelBuffers32[c][i] = (i % 2) ? -0.5f : 0.5f;
        // Taken after activation, so messages requested during set-up are allowed; the eight
        // process calls must add none.
        const int before = host.messages.load();
        for (int b = 0; b < 8; ++b)
            ASSERT_EQ(processor->process(data), kResultOk);
        EXPECT_EQ(host.messages.load(), before);
        ASSERT_EQ(recorder.ids.size(), 2u);  // every fourth block at 48 kHz
        for (size_t m = 0; m < recorder.ids.size(); ++m) {
            EXPECT_EQ(recorder.ids[m], kCompMeterMessageId);
            EXPECT_EQ(recorder.sizes[m], kCompMeterBlockSize);
        }
        EXPECT_EQ(point->disconnect(&recorder), kResultOk);
        // Blocks 8 and 12 would be due for a message by the same rhythm, yet the count has to stay
        // at 2 after the disconnect.
        for (int b = 0; b < 8; ++b)
            ASSERT_EQ(processor->process(data), kResultOk);
        EXPECT_EQ(recorder.ids.size(), 2u);
        processor->setProcessing(false);
        component->setActive(false);
        component->terminate();
    }
}

}  // namespace
}  // namespace qelmar::compressor
