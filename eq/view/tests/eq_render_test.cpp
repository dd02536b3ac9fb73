// The equalizer's view drawn offscreen through VSTGUI and its drawing interface.
#include "eq/view/tools/eq_demo_state.h"
#include "framework/ui/recording_canvas.h"
#include "framework/ui/tests/view_pixels.h"
#include "framework/ui/tools/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace qelmar::eq {
namespace {

using test::Near;
using test::Rgb;
using Pixels = test::ViewPixels;

int Sum(const Rgb& a)
{
    return a.r + a.g + a.b;
}

bool Goldish(const Rgb& c)
{
    return c.r > 150 && c.g > 110 && c.b < 140 && c.r > c.b + 60;
}

Pixels Render(const EqViewModel& m, int w, int h)
{
    auto view = MakeEqDemoView(VSTGUI::CRect(0, 0, w, h), m, EqCommandState{});
    return Pixels(RenderViewPixels(view, w, h), w, h);
}

TEST(EqViewRender, GraphHeaderAndMetersScaledIntoTheView)
{
    InitOffscreenVstgui();
    // one boosted band, the output raised so the sum curve leaves the 0 dB line at low frequencies
    EqViewModel m;
    m.bands[3] = BandSetting{true, kEqBell, 1000, 9, 1};
    m.outputDb = 6;
    m.selectedBand = -1;
    m.metersValid = true;
    m.meters.inputPeakDb = -9;
    m.meters.outputPeakDb = -9;
    m.meters.binCount = 0;
    m.autoGain = true;
    for (const auto& size : {std::pair<int, int>{1180, 700}, std::pair<int, int>{590, 700}}) {
        const Pixels p = Render(m, size.first, size.second);
        ASSERT_EQ(p.px.size(), static_cast<size_t>(size.first) * size.second * 4);
        const int w = size.first;
        EXPECT_TRUE(Near(p.at(10, 300), {9, 11, 14})) << w;       // background
        EXPECT_TRUE(Near(p.at(935, 12), {20, 24, 31})) << w;      // preset selector
        EXPECT_TRUE(Near(p.at(1136, 70), {19, 24, 31})) << w;     // input meter above its level
        EXPECT_TRUE(Near(p.at(406, 676), {232, 196, 106})) << w;  // auto gain on
        // the 0 dB line at y 276, away from the curves
        const int row = static_cast<int>(p.oy + 276 * p.scale);
        int brightest = 0;
        for (int y = row - 1; y <= row + 1; ++y)
            brightest = std::max(brightest, Sum(p.raw(static_cast<int>(200 * p.scale), y)));
        EXPECT_GT(brightest, Sum({9, 11, 14}) + 12) << w;
        // the sum curve, orange to gold, crosses the column at 100 near +6 dB
        bool gold = false;
        for (int y = static_cast<int>(p.oy + 50 * p.scale); y < static_cast<int>(p.oy + 276 * p.scale); ++y) {
            const Rgb c = p.raw(static_cast<int>(100 * p.scale), y);
            gold = gold || (c.r > 180 && c.g > 90 && c.g < 200 && c.b < 110);
        }
        EXPECT_TRUE(gold) << w;
        // Arabic drawn glyph by glyph in gold: the title and the running state
        auto goldIn = [&](double x0, double y0, double x1, double y1) {
            int n = 0;
            for (double y = y0; y < y1; y += 0.5)
                for (double x = x0; x < x1; x += 0.5)
                    n += Goldish(p.at(x, y));
            return n;
        };
        EXPECT_GT(goldIn(54, 3, 194, 23), 0) << w;
        EXPECT_GT(goldIn(1072, 16, 1156, 30), 0) << w;
        EXPECT_EQ(goldIn(1072, 36, 1156, 44), 0) << w;
    }
}

// Every gain label at every range drawn whole: none ends in the "..." of a cut, whose last
// columns hold only dots on the baseline, while a digit's reach over most of its height.
TEST(EqViewRender, GainLabelsShowWhole)
{
    InitOffscreenVstgui();
    for (double range : {3.0, 6.0, 12.0, 30.0}) {
        EqViewModel m;
        m.selectedBand = -1;
        m.displayRangeDb = range;
        const Pixels p = Render(m, 1180, 700);
        cui::RecordingCanvas rc;
        PaintEqGraph(rc, m);
        int labels = 0;
        for (const auto* d : rc.callsOf(cui::DrawCall::Text)) {
            if (d->x + d->w > 36)
                continue;  // the gain labels left of the graph
            ++labels;
            auto ink = [&](int x, int y) { return Sum(p.at(x, y)) > Sum({9, 11, 14}) + 90; };
            int last = -1;
            for (int x = static_cast<int>(d->x); x < d->x + d->w; ++x)
                for (int y = static_cast<int>(d->y); y < d->y + d->h; ++y)
                    if (ink(x, y))
                        last = x;
            ASSERT_GE(last, 0) << d->text;
            int top = 1000, bottom = -1;
            for (int x = last - 1; x <= last; ++x)
                for (int y = static_cast<int>(d->y); y < d->y + d->h; ++y)
                    if (ink(x, y)) {
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            EXPECT_GE(bottom - top + 1, 4) << d->text << " at range " << range;
        }
        EXPECT_EQ(labels, 9) << range;
    }
}

TEST(EqViewRender, EveryDemoSceneDraws)
{
    InitOffscreenVstgui();
    for (int32_t scene = 0; scene < kEqDemoSceneCount; ++scene) {
        const Pixels p = Render(EqDemoModel(scene), 1180, 700);
        ASSERT_EQ(p.px.size(), 1180u * 700 * 4) << scene;
        EXPECT_TRUE(Near(p.at(10, 300), {9, 11, 14})) << scene;
    }
    // the open menu covers the graph under the selector
    const Pixels menu = Render(EqDemoModel(kEqDemoMenu), 1180, 700);
    EXPECT_TRUE(Near(menu.at(1060, 60), {13, 18, 25}, 16));
}

}  // namespace
}  // namespace qelmar::eq
