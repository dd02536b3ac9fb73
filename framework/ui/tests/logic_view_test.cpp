// A LogicView hands each VSTGUI event, in design units, to its logic and marks it as the logic answers.
#include "framework/ui/logic_view.h"
#include "framework/ui/tools/render.h"

#include "vstgui/lib/events.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace qelmar {
namespace {

// Holds nothing the tests read; they compare only its address, to show that the logic was given
// the very port the view was handed.
struct FakePort {
    int id = 0;
};

// Logs every call; answers with `answer`.
struct FakeLogic {
    explicit FakeLogic(FakePort* p) : port(p) {}

    // A borrowed pointer: the view keeps the owning smart pointer, so this logic must not delete
    // it.
    FakePort* port;
    std::vector<std::string> calls;
    // One answer serves all event kinds; a test changes its handled flag before sending, and the
    // view's consumed mark should follow.
    ViewEventResult answer{true, false, false};
    bool changes = false;  // what tick reports

    bool tick()
    {
        calls.push_back("tick");
        return changes;
    }
    void closeEdits() { calls.push_back("closeEdits"); }
    ViewEventResult mouseDown(double x, double y, uint32_t clicks) { return log("down", x, y, clicks); }
    ViewEventResult mouseMove(double x, double y, bool fine) { return log("move", x, y, fine); }
    ViewEventResult mouseUp() { return log("up"); }
    ViewEventResult wheel(double x, double y, double dy) { return log("wheel", x, y, dy); }
    ViewEventResult key(ViewKey k, uint32_t character) { return log("key", static_cast<int>(k), character); }

    // The fold writes each value after one space, in argument order, so the expected strings
    // depend on stream formatting: a bool prints as 0 or 1, 100.0 prints as 100, and a call
    // without values leaves just the name, as in "up".
    template <class... T>
    ViewEventResult log(const char* what, T... values)
    {
        std::ostringstream s;
        s << what;
        ((s << ' ' << values), ...);
        calls.push_back(s.str());
        return answer;
    }
};

using FakeView = LogicView<FakeLogic, std::unique_ptr<FakePort>>;

// 590 x 700: scale 0.5, the design space 175 pixels down.
VSTGUI::CPoint ToView(double x, double y)
{
    // The width gives 590 / 1180 = 0.5, and the 350 pixels of scaled height leave (700 - 350) / 2
    // = 175 above. Design point (100, 40) becomes view point (50, 195). The view has to undo this,
    // so the log shows design units again.
    return VSTGUI::CPoint(x * 0.5, 175 + y * 0.5);
}

TEST(LogicView, ForwardsEventsInDesignUnits)
{
    InitOffscreenVstgui();
    using namespace VSTGUI;
    struct Case {
        const char* what;
        std::function<bool(FakeView&)> send;  // returns whether the event was consumed
        const char* call;                     // "" for no call
    };
    const Case cases[] = {
        {"double click",
         [](FakeView& v) {
             MouseDownEvent e(ToView(100, 40), MouseButton::Left);
             e.clickCount = 2;
             v.onMouseDownEvent(e);
             return static_cast<bool>(e.consumed);
         },
         "down 100 40 2"},
        {"fine drag",
         [](FakeView& v) {
             MouseMoveEvent e(ToView(200, 60), MouseButton::Left);
             // Shift is the only difference from the plain drag below; it turns the last logged
             // value from 0 to 1.
             e.modifiers.add(ModifierKey::Shift);
             v.onMouseMoveEvent(e);
             return static_cast<bool>(e.consumed);
         },
         "move 200 60 1"},
        {"drag",
         [](FakeView& v) {
             MouseMoveEvent e(ToView(200, 60), MouseButton::Left);
             v.onMouseMoveEvent(e);
             return static_cast<bool>(e.consumed);
         },
         "move 200 60 0"},
        {"release",
         [](FakeView& v) {
             MouseUpEvent e(ToView(0, 0), MouseButton::Left);
             v.onMouseUpEvent(e);
             return static_cast<bool>(e.consumed);
         },
         "up"},
        {"cancel ends like a release",
         [](FakeView& v) {
             // A cancel carries no position, and mouseUp needs none, so both endings log the same
             // "up".
             MouseCancelEvent e;
             v.onMouseCancelEvent(e);
             return static_cast<bool>(e.consumed);
         },
         "up"},
        {"wheel",
         [](FakeView& v) {
             MouseWheelEvent e;
             e.mousePosition = ToView(300, 80);
             e.deltaY = 1.5;
             v.onMouseWheelEvent(e);
             return static_cast<bool>(e.consumed);
         },
         "wheel 300 80 1.5"},
        {"character",
         [](FakeView& v) {
             KeyboardEvent e;
             // The log holds numbers: 97 is the code of 'a' and 3 the integer value of the ViewKey
             // passed with it. Renumbering ViewKey would break this string and the "key 0 0" of
             // Escape.
             e.character = 'a';
             v.onKeyboardEvent(e);
             return static_cast<bool>(e.consumed);
         },
         "key 3 97"},
        {"escape",
         [](FakeView& v) {
             KeyboardEvent e;
             e.virt = VirtualKey::Escape;
             v.onKeyboardEvent(e);
             return static_cast<bool>(e.consumed);
         },
         "key 0 0"},
        {"key release is not an event",
         [](FakeView& v) {
             // The empty expected call means the logic must not hear of the release, so the event
             // stays unconsumed even when the answer is set to handled.
             KeyboardEvent e(EventType::KeyUp);
             e.character = 'a';
             v.onKeyboardEvent(e);
             return static_cast<bool>(e.consumed);
         },
         ""},
    };
    for (const bool handled : {true, false}) {
        for (const Case& c : cases) {
            // The raw address is taken before the move, which leaves this unique_ptr null.
            auto port = std::make_unique<FakePort>();
            FakePort* p = port.get();
            // A new view for each case keeps the log down to that case's call; the 590 x 700 size
            // must match the numbers in ToView.
            auto view = makeOwned<FakeView>(CRect(0, 0, 590, 700), CColor(9, 11, 14, 255), 50, std::move(port));
            EXPECT_EQ(view->logic().port, p);
            view->logic().answer.handled = handled;
            const bool consumed = c.send(*view);
            const std::vector<std::string> want =
                *c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{};
            EXPECT_EQ(view->logic().calls, want) << c.what;
            // An empty call string starts with the null character, which counts as false, so that
            // case expects no consumption for either answer.
            EXPECT_EQ(consumed, handled && *c.call) << c.what << " handled " << handled;
        }
    }
}

TEST(LogicView, TimerTicksAndRemovalClosesEdits)
{
    InitOffscreenVstgui();
    // Shared ownership makes the view's hold on the port visible through use_count.
    auto port = std::make_shared<FakePort>();
    {
        auto view = VSTGUI::makeOwned<LogicView<FakeLogic, std::shared_ptr<FakePort>>>(
            VSTGUI::CRect(0, 0, 1180, 700), VSTGUI::CColor(9, 11, 14, 255), 50, port);
        EXPECT_EQ(view->logic().port, port.get());
        // One share is this test's and the other is held through the view.
        EXPECT_EQ(port.use_count(), 2);
        view->onTimer();
        view->removed(nullptr);
        // Compared while the view still exists, so closeEdits must come from removed and not from
        // destruction.
        EXPECT_EQ(view->logic().calls, (std::vector<std::string>{"tick", "closeEdits"}));
    }
    EXPECT_EQ(port.use_count(), 1);  // the view let its share go
}

// Counts the repaints the view asks its frame for.
class CountingView : public LogicView<FakeLogic, std::unique_ptr<FakePort>> {
public:
    using LogicView::LogicView;
    // Replaces the base behaviour, so a repaint request is counted without any frame being
    // attached.
    void invalidRect(const VSTGUI::CRect&) override { ++repaints; }
    int repaints = 0;
};

// A frame that closes waits for the frames still being rendered: a tick repaints only when
// its logic saw a change, the first tick after opening too.
TEST(LogicView, TicksRepaintOnlyOnAChange)
{
    InitOffscreenVstgui();
    auto view = VSTGUI::makeOwned<CountingView>(VSTGUI::CRect(0, 0, 1180, 700), VSTGUI::CColor(9, 11, 14, 255), 50,
                                                std::make_unique<FakePort>());
    view->onTimer();
    view->onTimer();
    EXPECT_EQ(view->repaints, 0);
    // The flag stays set until cleared, so the single tick that follows accounts for exactly one
    // repaint.
    view->logic().changes = true;
    view->onTimer();
    EXPECT_EQ(view->repaints, 1);
    view->logic().changes = false;
    // The count staying at 1 shows that an earlier change does not make later quiet ticks repaint.
    view->onTimer();
    EXPECT_EQ(view->repaints, 1);
}

}  // namespace
}  // namespace qelmar
