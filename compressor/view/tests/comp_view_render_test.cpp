// The view drawn through VSTGUI offscreen: background, letter-boxing and the main parts in place.
#include "compressor/view/comp_painters.h"
#include "compressor/view/tools/comp_demo_state.h"
#include "framework/ui/knob_drag.h"
#include "framework/ui/logo.h"
#include "framework/ui/tests/view_pixels.h"
#include "framework/ui/tools/render.h"

#include "vstgui/lib/events.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qelmar::compressor {
namespace {

using test::Near;
using test::ViewPixels;

TEST(CompRender, TypicalStateDrawsItsParts)
{
    ResetLogoForTesting();
    const int w = 1400, h = 700;  // design space letter-boxed 110 pixels in from each side
    auto view = VSTGUI::owned(MakeTypicalCompView(VSTGUI::CRect(0, 0, w, h), false));
    const ViewPixels px(RenderViewPixels(view, w, h), w, h);
    ASSERT_EQ(px.px.size(), static_cast<size_t>(w) * h * 4);
    ASSERT_EQ(px.ox, 110);

    EXPECT_TRUE(Near(px.raw(5, 5), {9, 11, 14}));          // view background outside the design area
    EXPECT_TRUE(Near(px.at(1120, 30), {232, 196, 106}));   // bypass button on: gold (away from its text)
    EXPECT_TRUE(Near(px.at(600, 500), {11, 14, 19}));      // knob band
    EXPECT_TRUE(Near(px.at(45, 300), {10, 13, 18}));       // transfer panel, left of the plot
    EXPECT_TRUE(Near(px.at(300, 350), {10, 13, 18}));      // plot below the curve
    EXPECT_FALSE(Near(px.at(540, 350), {10, 13, 18}, 3));  // the knee zone tints the plot
    // the output bar at -7.8 dB fills from the bottom in green slices
    bool green = false;
    for (int y = 360; y < 372; ++y)
        green = green || Near(px.at(1037, y), {74, 190, 118}, 30);
    EXPECT_TRUE(green);
    EXPECT_TRUE(Near(px.at(1037, 100), {11, 14, 19}));  // above the level: the empty bar
    // the transfer curve starts at -56 dB (4 dB make-up) at the plot's left edge
    int gold = 0;
    for (int y = 340; y < 378; ++y)
        for (int x = 76; x < 120; ++x)
            gold += px.at(x, y).r > 180 && px.at(x, y).g > 150;
    EXPECT_GT(gold, 10);
    ASSERT_TRUE(ModuleLogo().bitmap);
    EXPECT_EQ(ModuleLogo().width, 26);
}

TEST(CompRender, OpenPresetListLiesOnTop)
{
    const int w = 1180, h = 700;
    auto view = VSTGUI::owned(MakeTypicalCompView(VSTGUI::CRect(0, 0, w, h), true));
    const ViewPixels px(RenderViewPixels(view, w, h), w, h);
    ASSERT_FALSE(px.px.empty());
    // 5 entries + the new-preset row: 192 units from y 44, over the transfer panel
    EXPECT_TRUE(Near(px.at(985, 200), {16, 16, 18}));
    EXPECT_TRUE(Near(px.at(985, 44 + 32 + 16), {40, 36, 24}));  // hovered row 1
    EXPECT_FALSE(Near(px.at(985, 250), {16, 16, 18}));
}

}  // namespace
}  // namespace qelmar::compressor

namespace qelmar::compressor {
namespace {

struct EventHost : CompParamPort {
    double values[kCompParamCount] = {};
    int begins = 0, ends = 0;
    double getParamNormalized(uint32_t id) override { return values[id]; }
    void setParamNormalized(uint32_t id, double v) override { values[id] = v; }
    void beginEdit(uint32_t) override { ++begins; }
    void performEdit(uint32_t, double) override {}
    void endEdit(uint32_t) override { ++ends; }
    bool readMeters(CompMeterBlock&) override { return false; }
};

TEST(CompViewEvents, PositionsMapIntoDesignSpaceBeforeHitTesting)
{
    auto host = std::make_shared<EventHost>();
    host->values[kCompThreshold] = 0.5;
    // 1400 x 1400: scale 1400 / 1180, the design area centred vertically
    auto view = VSTGUI::owned(CreateCompView(VSTGUI::CRect(0, 0, 1400, 1400), host));
    CompViewLogic* logic = CompViewLogicOf(view);
    ASSERT_NE(logic, nullptr);
    const double scale = 1400.0 / 1180.0, offsetY = (1400 - 700 * scale) / 2;

    VSTGUI::MouseDownEvent down(VSTGUI::CPoint(1000 * scale, offsetY + 480 * scale), {});
    down.clickCount = 1;
    view->onMouseDownEvent(down);
    EXPECT_TRUE(down.consumed.data & VSTGUI::EventConsumeState::Handled);
    EXPECT_EQ(logic->dragId, kCompThreshold);
    EXPECT_TRUE(logic->dragging);

    VSTGUI::MouseMoveEvent move(VSTGUI::CPoint(1000 * scale, offsetY + 440 * scale));
    move.modifiers.add(VSTGUI::ModifierKey::Shift);
    view->onMouseMoveEvent(move);
    EXPECT_NEAR(host->values[kCompThreshold], 0.5 + 40 * kKnobFineDragStep, 1e-9);

    // removing the view mid-drag still closes the host's edit
    view->removed(nullptr);
    EXPECT_EQ(host->begins, 1);
    EXPECT_EQ(host->ends, 1);
    VSTGUI::MouseUpEvent up(VSTGUI::CPoint(0, 0), {});
    view->onMouseUpEvent(up);
    EXPECT_EQ(host->ends, 1);

    VSTGUI::KeyboardEvent key;
    key.character = 'a';
    view->onKeyboardEvent(key);
    EXPECT_FALSE(key.consumed.data & VSTGUI::EventConsumeState::Handled);  // no name entry
    // a view under 2 x 2 units maps at scale 1 without offset
    DesignView* tiny = CreateCompView(VSTGUI::CRect(0, 0, 1, 1), host);
    EXPECT_NE(CompViewLogicOf(tiny), logic);
    EXPECT_EQ(tiny->mapping().scale, 1.0);
    EXPECT_EQ(tiny->mapping().offsetX, 0.0);
    EXPECT_EQ(tiny->mapping().offsetY, 0.0);
    tiny->forget();
}

}  // namespace
}  // namespace qelmar::compressor
