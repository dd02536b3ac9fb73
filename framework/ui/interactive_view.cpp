/*
 * Translates VSTGUI events into calls in design units and passes each answer to finish, which
 * repaints, consumes the event and moves the focus as the answer asks. Separately, a timer that
 * starts when the view is attached polls the model through tick and repaints at a pace set by how
 * long the last paint took. Leaving the frame closes open edits and stops that timer.
 */
#include "framework/ui/interactive_view.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/events.h"

namespace qelmar {

using namespace VSTGUI;

InteractiveView::InteractiveView(const CRect& size, const CColor& background, uint32_t timerMs)
    : DesignView(size, background), timerMs(timerMs)
{}

InteractiveView::~InteractiveView()
{
    // The timer callback captures this, so it must not fire once the view is gone, even if removed
    // was never called.
    if (timer)
        timer->stop();
}

void InteractiveView::draw(CDrawContext* context)
{
    const auto start = std::chrono::steady_clock::now();
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapButt, CLineStyle::kLineJoinRound));
    DesignView::draw(context);
    // Both values feed the throttle in onTimer: after a paint of 40 ms, ticks request no repaint
    // until 40 ms have passed since its end.
    paintEnd = std::chrono::steady_clock::now();
    paintTime = paintEnd - start;
}

bool InteractiveView::attached(CView* parent)
{
    const bool ok = DesignView::attached(parent);
    // Attaching again replaces the timer, so the old one is stopped first and ticks do not run
    // twice.
    if (timer)
        timer->stop();
    timer = makeOwned<CVSTGUITimer>([this](CVSTGUITimer*) { onTimer(); }, timerMs, true);
    return ok;
}

bool InteractiveView::removed(CView* parent)
{
    // Done here and not in the destructor, where the derived class that implements closeEdits is
    // already destroyed.
    closeEdits();
    if (timer) {
        timer->stop();
        timer = nullptr;
    }
    return DesignView::removed(parent);
}

void InteractiveView::onTimer()
{
    // A change the throttle holds back is painted by a later tick.
    if (tick())
        changed = true;
    // The flag starts true and paintTime starts at zero, so the first tick paints even if the
    // model reports no change.
    if (changed && std::chrono::steady_clock::now() - paintEnd >= paintTime) {
        changed = false;
        invalid();
    }
}

void InteractiveView::finish(Event& event, const ViewEventResult& result)
{
    // Repaint is honoured for unhandled events too: a press beside an open preset list closes the
    // list, yet goes on to other controls.
    if (result.repaint)
        invalid();
    if (!result.handled)
        return;
    event.consumed = true;
    if (result.takeFocus) {
        if (CFrame* frame = getFrame())
            frame->setFocusView(this);
    }
}

void InteractiveView::onMouseDownEvent(MouseDownEvent& event)
{
    const CPoint p = toDesign(event.mousePosition);
    finish(event, mouseDown(p.x, p.y, event.clickCount));
}

void InteractiveView::onMouseMoveEvent(MouseMoveEvent& event)
{
    const CPoint p = toDesign(event.mousePosition);
    finish(event, mouseMove(p.x, p.y, event.modifiers.has(ModifierKey::Shift)));
}

void InteractiveView::onMouseUpEvent(MouseUpEvent& event)
{
    finish(event, mouseUp());
}

void InteractiveView::onMouseCancelEvent(MouseCancelEvent& event)
{
    // A cancelled press ends like a release, so that a drag does not stay open.
    finish(event, mouseUp());
}

void InteractiveView::onMouseWheelEvent(MouseWheelEvent& event)
{
    const CPoint p = toDesign(event.mousePosition);
    finish(event, wheel(p.x, p.y, event.deltaY));
}

void InteractiveView::onKeyboardEvent(KeyboardEvent& event)
{
    if (event.type != EventType::KeyDown)
        return;
    ViewKey k = ViewKey::Character;
    switch (event.virt) {
    case VirtualKey::Escape:
        k = ViewKey::Escape;
        break;
    case VirtualKey::Return:
    case VirtualKey::Enter:
        k = ViewKey::Return;
        break;
    case VirtualKey::Back:
        k = ViewKey::Back;
        break;
    case VirtualKey::Tab:
        k = ViewKey::Tab;
        break;
    case VirtualKey::Delete:
        k = ViewKey::Delete;
        break;
    case VirtualKey::Left:
        k = ViewKey::Left;
        break;
    case VirtualKey::Right:
        k = ViewKey::Right;
        break;
    case VirtualKey::Up:
        k = ViewKey::Up;
        break;
    case VirtualKey::Down:
        k = ViewKey::Down;
        break;
    default:
        // A key with a virtual code but no character, such as a function key, is left unconsumed;
        // a space has a character and goes through as Character.
        if (event.virt != VirtualKey::None && event.character == 0)
            return;
    }
    finish(event, key(k, static_cast<uint32_t>(event.character)));
}

}  // namespace qelmar
