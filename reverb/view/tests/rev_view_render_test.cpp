// The reverb's view drawn offscreen through VSTGUI, and its events mapped to design units.
#include "framework/ui/tests/gesture_check.h"
#include "framework/ui/tests/preset_typing_check.h"
#include "framework/ui/tests/view_pixels.h"
#include "framework/ui/tools/render.h"
#include "reverb/view/rev_view.h"
#include "reverb/view/tools/rev_demo_state.h"

#include "vstgui/lib/events.h"

#include <gtest/gtest.h>

namespace qelmar::reverb {
namespace {

using test::Near;
using test::ViewPixels;

// The same design points are sampled at full size and at half width, so a colour found in both
// shows that the layout was scaled and placed as a whole.
TEST(RevViewRender, DrawsTheLayoutScaledIntoTheView)
{
    InitOffscreenVstgui();
    struct {
        int w, h;
    } sizes[] = {{1180, 700}, {590, 700}};
    for (const auto& s : sizes) {
        auto view = VSTGUI::makeOwned<RevView>(VSTGUI::CRect(0, 0, s.w, s.h), std::make_unique<DemoPort>());
        view->logic().pullFromController();
        const ViewPixels px(RenderViewPixels(view, s.w, s.h), s.w, s.h);
        // Four bytes for each pixel; checked first because the samples below read from this
        // buffer.
        ASSERT_EQ(px.px.size(), static_cast<size_t>(s.w) * s.h * 4);
        EXPECT_TRUE(Near(px.at(800, 20), {9, 11, 14})) << s.w;       // background
        EXPECT_TRUE(Near(px.at(1090, 30), {232, 196, 106})) << s.w;  // bypass button (running): gold
        EXPECT_TRUE(Near(px.at(1124, 609), {74, 190, 118})) << s.w;  // tail meter: a lit green segment
        EXPECT_TRUE(Near(px.at(1124, 258), {24, 30, 39})) << s.w;    // top segment unlit at -9 dB
        EXPECT_TRUE(Near(px.at(600, 220), {8, 10, 14})) << s.w;      // graph panel
    }
}

TEST(RevViewEvents, MapToDesignSpaceAndMarkHandled)
{
    InitOffscreenVstgui();
    auto port = std::make_unique<DemoPort>();
    // The view takes over the port, so a plain pointer is kept to look at the values; it is valid
    // as long as the view lives.
    DemoPort* p = port.get();
    auto view = VSTGUI::makeOwned<RevView>(VSTGUI::CRect(0, 0, 590, 700), std::move(port));
    view->logic().pullFromController();
    // A 1180 x 700 layout in a 590 x 700 view is scaled by 0.5 and is 350 high, which leaves (700
    // - 350) / 2 = 175 above it. The design point (1100, 20) thus lies at (550, 185).
    auto toView = [](double x, double y) { return VSTGUI::CPoint(x * 0.5, 175 + y * 0.5); };

    VSTGUI::MouseDownEvent down(toView(1100, 20), VSTGUI::MouseButton::Left);
    down.clickCount = 1;
    view->onMouseDownEvent(down);
    EXPECT_TRUE(static_cast<bool>(down.consumed));
    EXPECT_EQ(p->normalized[kRevBypass], 1.0);

    const double start = p->normalized[kRevMix];
    VSTGUI::MouseDownEvent knob(toView(1085, 128), VSTGUI::MouseButton::Left);
    knob.clickCount = 1;
    view->onMouseDownEvent(knob);
    VSTGUI::MouseMoveEvent move(toView(1085, 88), VSTGUI::MouseButton::Left);
    move.modifiers.add(VSTGUI::ModifierKey::Shift);
    view->onMouseMoveEvent(move);
    EXPECT_TRUE(static_cast<bool>(move.consumed));
    // The pointer moves 20 view units, which are 40 design units, and Shift selects the fine rate:
    // 40 * 0.0008 = 0.032.
    EXPECT_NEAR(p->normalized[kRevMix], start + 40 * 0.0008, 1e-9);
    VSTGUI::MouseUpEvent up(toView(1085, 88), VSTGUI::MouseButton::Left);
    view->onMouseUpEvent(up);
    EXPECT_FALSE(view->logic().gestures.any());

    VSTGUI::MouseWheelEvent wheel;
    wheel.mousePosition = toView(400, 400);
    wheel.deltaY = 1;
    view->onMouseWheelEvent(wheel);
    // No control lies under this point, so the event stays unconsumed and the host may use it.
    EXPECT_FALSE(static_cast<bool>(wheel.consumed));

    test::ExpectTypingOnlyWhileNaming(*view);
}

// Removing the view mid-drag ends the edit through the view's own removal hook.
TEST(RevViewEvents, RemovedMidDragEndsTheEdit)
{
    InitOffscreenVstgui();
    std::vector<double> defaults(kRevParamCount);
    RevDefaultNormalizedValues(defaults.data());
    auto port = std::make_unique<test::CountingPort>(defaults);
    test::CountingPort* p = port.get();
    auto view = VSTGUI::makeOwned<RevView>(VSTGUI::CRect(0, 0, 1180, 700), std::move(port));
    VSTGUI::MouseDownEvent knob(VSTGUI::CPoint(1085, 128), VSTGUI::MouseButton::Left);
    knob.clickCount = 1;
    view->onMouseDownEvent(knob);
    VSTGUI::MouseMoveEvent move(VSTGUI::CPoint(1085, 100), VSTGUI::MouseButton::Left);
    view->onMouseMoveEvent(move);
    // One edit must be open at this point, or the balance check after removal would prove nothing.
    EXPECT_EQ(p->open.size(), 1u);
    // No mouse-up is sent, so the single end counted below can only come from the removal.
    view->removed(nullptr);
    p->expectBalanced("removed");
    EXPECT_EQ(p->ends[kRevMix], 1);
}

}  // namespace
}  // namespace qelmar::reverb
