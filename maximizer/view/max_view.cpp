#include "max_view.h"

#include "max_painters.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/events.h"

namespace qelmar {

using namespace VSTGUI;

MaxView::MaxView(const CRect& size, std::unique_ptr<MaxParamPort> p)
: DesignView(size, CColor(9, 11, 14, 255)), port(std::move(p)), state(port.get())
{
}

MaxView::~MaxView()
{
    if (timer)
        timer->stop();
}

void MaxView::draw(CDrawContext* context)
{
    const auto start = std::chrono::steady_clock::now();
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapButt, CLineStyle::kLineJoinRound));
    DesignView::draw(context);
    paintEnd = std::chrono::steady_clock::now();
    paintTime = paintEnd - start;
}

void MaxView::paint(cui::Canvas& canvas)
{
    state.model.hasLogo = hasLogo();
    PaintMaxMain(canvas, state.model);
    PaintMaxPresetList(canvas, state.model.presetMenu);
}

bool MaxView::attached(CView* parent)
{
    const bool ok = DesignView::attached(parent);
    if (timer)
        timer->stop();
    timer = makeOwned<CVSTGUITimer>([this](CVSTGUITimer*) { onTimer(); }, 50, true);
    return ok;
}

bool MaxView::removed(CView* parent)
{
    if (timer) {
        timer->stop();
        timer = nullptr;
    }
    return DesignView::removed(parent);
}

void MaxView::onTimer()
{
    state.onTimer();
    if (std::chrono::steady_clock::now() - paintEnd >= paintTime)
        invalid();
}

void MaxView::finish(Event& event, const MaxEventResult& result)
{
    if (!result.handled)
        return;
    event.consumed = true;
    if (result.takeFocus) {
        if (CFrame* frame = getFrame())
            frame->setFocusView(this);
    }
    if (result.repaint)
        invalid();
}

void MaxView::onMouseDownEvent(MouseDownEvent& event)
{
    const CPoint p = toDesign(event.mousePosition);
    finish(event, state.mouseDown(p.x, p.y, event.clickCount));
}

void MaxView::onMouseMoveEvent(MouseMoveEvent& event)
{
    const CPoint p = toDesign(event.mousePosition);
    finish(event, state.mouseMove(p.x, p.y, event.modifiers.has(ModifierKey::Shift)));
}

void MaxView::onMouseUpEvent(MouseUpEvent& event) { finish(event, state.mouseUp()); }

void MaxView::onMouseCancelEvent(MouseCancelEvent& event) { finish(event, state.mouseUp()); }

void MaxView::onMouseWheelEvent(MouseWheelEvent& event)
{
    const CPoint p = toDesign(event.mousePosition);
    finish(event, state.wheel(p.x, p.y, event.deltaY));
}

void MaxView::onKeyboardEvent(KeyboardEvent& event)
{
    if (event.type != EventType::KeyDown)
        return;
    MaxKey key = MaxKey::Character;
    if (event.virt == VirtualKey::Escape)
        key = MaxKey::Escape;
    else if (event.virt == VirtualKey::Return || event.virt == VirtualKey::Enter)
        key = MaxKey::Return;
    else if (event.virt == VirtualKey::Back)
        key = MaxKey::Back;
    else if (event.virt != VirtualKey::None && event.character == 0)
        return;
    finish(event, state.key(key, static_cast<uint32_t>(event.character)));
}

}  // namespace qelmar
