// The maximizer's view drawn offscreen through VSTGUI.
#include "framework/ui/tests/gesture_check.h"
#include "framework/ui/tests/preset_typing_check.h"
#include "framework/ui/tests/view_pixels.h"
#include "framework/ui/tools/render.h"
#include "maximizer/view/max_view.h"
#include "maximizer/view/tools/max_demo_state.h"

#include "vstgui/lib/events.h"

#include <gtest/gtest.h>

namespace qelmar::maximizer {
namespace {

using test::Near;
using test::ViewPixels;

// The same design-space probes run at two sizes. 1180 x 700 is the design size itself, so its
// scale is 1; at 590 x 700 the width limits the scale to 0.5, the drawing is 350 high and a margin
// of 175 is left above and below it.
TEST(MaxViewRender, DrawsTheLayoutScaledIntoTheView)
{
    InitOffscreenVstgui();
    struct {
        int w, h;
    } sizes[] = {{1180, 700}, {590, 700}};
    for (const auto& s : sizes) {
        auto port = std::make_unique<DemoPort>();
        // The view takes over the port in the next statement, so this raw pointer is valid only as
        // long as the view lives.
        DemoPort* p = port.get();
        auto view = VSTGUI::makeOwned<MaxView>(VSTGUI::CRect(0, 0, s.w, s.h), std::move(port));
        RunDemoTicks(view->logic(), *p);
        const ViewPixels px(RenderViewPixels(view, s.w, s.h), s.w, s.h);
        // Four bytes per pixel. ASSERT ends the test here on a wrong size, before the probes below
        // index into the buffer.
        ASSERT_EQ(px.px.size(), static_cast<size_t>(s.w) * s.h * 4);
        // at() is given design coordinates, such as x = 1150 in a view 590 wide, while raw() below
        // is given a pixel of the view itself.
        EXPECT_TRUE(Near(px.at(1150, 60), {9, 11, 14})) << s.w;      // background
        EXPECT_TRUE(Near(px.at(800, 30), {232, 196, 106})) << s.w;   // true-peak button on: gold
        EXPECT_TRUE(Near(px.at(1080, 12), {232, 196, 106})) << s.w;  // bypass button (running): gold
        EXPECT_TRUE(Near(px.at(400, 500), {8, 11, 16})) << s.w;      // plot panel
        // the top-left corner (at 590 x 700 the letter-box margin) stays background
        EXPECT_TRUE(Near(px.raw(5, 2), {9, 11, 14})) << s.w;
    }
}

// Events reach the logic in design units: a 590 x 700 view has scale 0.5 and offset (0, 175).
TEST(MaxViewEvents, MapToDesignSpaceAndMarkHandled)
{
    InitOffscreenVstgui();
    auto port = std::make_unique<DemoPort>();
    DemoPort* p = port.get();
    auto view = VSTGUI::makeOwned<MaxView>(VSTGUI::CRect(0, 0, 590, 700), std::move(port));
    // No tick runs in this test; the pull brings the port's demo values into the model before the
    // drag, whose expected result starts from a width of 120.
    view->logic().pullFromController();
    // The inverse of the view's own mapping: design point (1100, 20) becomes view point (550,
    // 185).
    auto toView = [](double x, double y) { return VSTGUI::CPoint(x * 0.5, 175 + y * 0.5); };

    VSTGUI::MouseDownEvent down(toView(1100, 20), VSTGUI::MouseButton::Left);
    down.clickCount = 1;
    view->onMouseDownEvent(down);
    EXPECT_TRUE(static_cast<bool>(down.consumed));
    // The click has to show on both sides, as a value sent to the port and as the state of the
    // model.
    EXPECT_EQ(p->normalized[kMaxBypass], 1.0);
    EXPECT_TRUE(view->logic().model.bypassOn);

    // a drag on the width knob, 40 design units up with Shift
    const double kx = MaxKnobCentreX(kMaxWidth);
    VSTGUI::MouseDownEvent knob(toView(kx, 640), VSTGUI::MouseButton::Left);
    knob.clickCount = 1;
    view->onMouseDownEvent(knob);
    VSTGUI::MouseMoveEvent move(toView(kx, 600), VSTGUI::MouseButton::Left);
    // Shift is added to the move alone, so the fine rate must be taken from the move event and not
    // from the press.
    move.modifiers.add(VSTGUI::ModifierKey::Shift);
    view->onMouseMoveEvent(move);
    EXPECT_TRUE(static_cast<bool>(move.consumed));
    // 40 design units at 0.0008 each add 0.032. The same drag covers just 20 view pixels, so a
    // distance left in view units would give 0.016 and fail.
    EXPECT_NEAR(p->normalized[kMaxWidth], MaxPlainToNormalized(kMaxWidth, 120) + 40 * 0.0008, 1e-9);
    VSTGUI::MouseUpEvent up(toView(kx, 600), VSTGUI::MouseButton::Left);
    view->onMouseUpEvent(up);
    EXPECT_FALSE(view->logic().gestures.any());

    VSTGUI::MouseWheelEvent wheel;
    wheel.mousePosition = toView(1100, 20);
    wheel.deltaY = 1;
    view->onMouseWheelEvent(wheel);
    // The wheel over the bypass button has nothing to change, so the event must stay unconsumed.
    EXPECT_FALSE(static_cast<bool>(wheel.consumed));

    test::ExpectTypingOnlyWhileNaming(*view);
}

// Removing the view mid-drag ends the edit through the view's own removal hook.
TEST(MaxViewEvents, RemovedMidDragEndsTheEdit)
{
    InitOffscreenVstgui();
    std::vector<double> defaults(kMaxParamCount);
    for (int id = 0; id < kMaxParamCount; ++id)
        defaults[static_cast<size_t>(id)] = MaxDefaultNormalized(id);
    auto port = std::make_unique<test::CountingPort>(defaults);
    test::CountingPort* p = port.get();
    auto view = VSTGUI::makeOwned<MaxView>(VSTGUI::CRect(0, 0, 1180, 700), std::move(port));
    const double kx = MaxKnobCentreX(kMaxGain);
    // At 1180 x 700 the view has scale 1 and no offset, so design coordinates go in unmapped.
    VSTGUI::MouseDownEvent knob(VSTGUI::CPoint(kx, 650), VSTGUI::MouseButton::Left);
    knob.clickCount = 1;
    view->onMouseDownEvent(knob);
    VSTGUI::MouseMoveEvent move(VSTGUI::CPoint(kx, 610), VSTGUI::MouseButton::Left);
    view->onMouseMoveEvent(move);
    // The move has opened one edit, and no mouse-up follows: the removal is what has to close it.
    EXPECT_EQ(p->open.size(), 1u);
    view->removed(nullptr);
    p->expectBalanced("removed");
    // Exactly one end for the dragged parameter, so a second end for the same edit would fail too.
    EXPECT_EQ(p->ends[kMaxGain], 1);
}

}  // namespace
}  // namespace qelmar::maximizer
