// The maximizer module through its real binary in the headless host.
#include "maximizer/max_params.h"
#include "maximizer/max_state.h"
#include "tests/host/test_host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using qelmar::test::ParamPoint;
using qelmar::test::Plugin;

namespace qelmar::maximizer {
namespace {

using Block32 = std::vector<std::vector<std::vector<float>>>;

std::unique_ptr<Plugin> LoadMax()
{
    std::string error;
    auto p = Plugin::Load(test::BundlePath("qelmar_max"), error);
    EXPECT_TRUE(p) << error;
    return p;
}

// One stereo bus with a sine on the left and a cosine on the right. Passing the number of samples
// already sent as phase makes successive blocks join without a jump.
Block32 Sine(int n, double amp, int phase = 0)
{
    Block32 in(1, std::vector<std::vector<float>>(2, std::vector<float>(n)));
    for (int i = 0; i < n; ++i) {
        in[0][0][i] = static_cast<float>(amp * std::sin(0.03 * (i + phase)));
        in[0][1][i] = static_cast<float>(amp * std::cos(0.02 * (i + phase)));
    }
    return in;
}

// Returns the value of id and expects exactly one point for it, at offset 0. A missing id gives
// -1, which no normalized value can equal.
double Point(const std::vector<ParamPoint>& points, ParamID id)
{
    double v = -1;
    int found = 0;
    for (const ParamPoint& p : points)
        if (p.id == id) {
            EXPECT_EQ(p.offset, 0);
            v = p.value;
            ++found;
        }
    EXPECT_EQ(found, 1) << id;
    return v;
}

TEST(MaxModule, LatencyFollowsTheRate)
{
    auto p = LoadMax();
    ASSERT_TRUE(p);
    // Before any start the 44.1 kHz figure is expected.
    EXPECT_EQ(p->processor()->getLatencySamples(), 127u);
    // Latency is 2 ms of look-ahead, rounded, plus 11 and 28 samples: at 44100, 88 + 11 + 28 =
    // 127; at 48000, 96 + 39 = 135; at 96000, 192 + 39 = 231.
    for (const auto& c : {std::pair<double, uint32>{44100, 127}, {48000, 135}, {96000, 231}}) {
        ASSERT_TRUE(p->start(c.first, 512));
        EXPECT_EQ(p->processor()->getLatencySamples(), c.second) << c.first;
        EXPECT_GE(p->processor()->getTailSamples(), c.second) << c.first;  // the delayed input still to come
        p->stop();
    }
}

TEST(MaxModule, FreshStateAndRefusedStreams)
{
    auto p = LoadMax();
    ASSERT_TRUE(p);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(p->getState(bytes));
    ASSERT_EQ(bytes.size(), kMaxStateSize);
    const double want[] = {0, 0.25, 0.5, 0.9166666666666666, 0.5, 1, 0};
    int32_t version = 0;
    std::memcpy(&version, bytes.data(), 4);
    EXPECT_EQ(version, 1);
    // The layout is a 4-byte version followed by 8-byte doubles: seven values give 4 + 56 = 60
    // bytes.
    for (int i = 0; i < kMaxWritableCount; ++i) {
        double v;
        std::memcpy(&v, bytes.data() + 4 + 8 * i, 8);
        EXPECT_NEAR(v, want[i], 1e-15) << i;
    }
    // 59 bytes, version 2 and a NaN are refused; the state stays as it was.
    std::vector<uint8_t> shortStream(bytes.begin(), bytes.end() - 1);
    std::vector<uint8_t> v2 = bytes;
    // The version's low byte comes first, so this turns 1 into 2.
    v2[0] = 2;
    std::vector<uint8_t> nan = bytes;
    const double n = std::nan("");
    std::memcpy(nan.data() + 4, &n, 8);
    for (const auto* s : {&shortStream, &v2, &nan})
        EXPECT_EQ(p->setState(*s, false), kResultFalse);
    std::vector<uint8_t> after;
    ASSERT_TRUE(p->getState(after));
    EXPECT_EQ(after, bytes);
    IBStream* none = nullptr;
    EXPECT_EQ(p->controller()->setComponentState(none), kResultFalse);
}

TEST(MaxModule, MetersAndBypassThroughTheHost)
{
    auto p = LoadMax();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->start(48000, 512));
    std::vector<std::vector<float>> out;
    std::vector<ParamPoint> meters;
    // +24 dB into a -1 dB ceiling: reduction reported, output under the ceiling.
    const std::vector<ParamPoint> loud = {{kMaxGain, 0, 1.0}};
    // The gain is sent with the first block only and has to persist. Four blocks let the limiter
    // get past its 135 samples of latency, and only the last block's meters are kept.
    for (int k = 0; k < 4; ++k) {
        meters.clear();
        ASSERT_EQ(p->process32(Sine(512, 0.5, 512 * k), out, 512, k == 0 ? loud : std::vector<ParamPoint>{}, &meters),
                  kResultOk);
    }
    EXPECT_GT(Point(meters, kMaxGainReduction), 0.3);
    // Peak meters map -48 to +6 dB onto 0 to 1: an amplitude of 0.5 is -6.02 dB, giving 41.98 /
    // 54, about 0.777.
    EXPECT_NEAR(Point(meters, kMaxInputPeak), (20 * std::log10(0.5) + 48) / 54, 0.01);
    EXPECT_LE(Point(meters, kMaxOutputPeak), (-1.0 + 48) / 54 + 1e-6);
    for (const auto& ch : out)
        for (float v : ch)
            ASSERT_LE(std::fabs(v), std::pow(10.0, -1.0 / 20.0) + 1e-6);

    // Bypass: no reduction, the input peak as output peak, the audio delayed by the latency.
    p->stop();
    // The restart has to clear the delay lines, since the first 135 output samples are expected to
    // be exact zeros.
    ASSERT_TRUE(p->start(48000, 512));
    meters.clear();
    // An amplitude of 1.5 lies above the ceiling, so any gain or clamp left active in bypass would
    // show. The cosine's peak at sample 0 leaves at sample 135, still inside this block, which
    // lets both peak meters agree.
    const Block32 in = Sine(512, 1.5);
    ASSERT_EQ(p->process32(in, out, 512, {{kMaxBypass, 0, 1.0}}, &meters), kResultOk);
    EXPECT_EQ(Point(meters, kMaxGainReduction), 0.0);
    EXPECT_EQ(Point(meters, kMaxOutputPeak), Point(meters, kMaxInputPeak));
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ(out[c][i], i < 135 ? 0.0f : in[0][c][i - 135]) << c << " " << i;
}

}  // namespace
}  // namespace qelmar::maximizer
