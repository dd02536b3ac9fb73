#include "rev_view.h"

#include "rev_painters.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/events.h"

namespace qelmar {

using namespace VSTGUI;

RevView::RevView(const CRect& size, std::unique_ptr<RevParamPort> p)
: DesignView(size, CColor(9, 11, 14, 255)), port(std::move(p)), viewLogic(port.get())
{
}

RevView::~RevView()
{
    if (timer)
        timer->stop();
}

void RevView::draw(CDrawContext* context)
{
    const auto start = std::chrono::steady_clock::now();
    context->setLineStyle(CLineStyle(CLineStyle::kLineCapButt, CLineStyle::kLineJoinRound));
    DesignView::draw(context);
    paintEnd = std::chrono::steady_clock::now();
    paintTime = paintEnd - start;
}

void RevView::paint(cui::Canvas& canvas)
{
    viewLogic.state.hasLogo = hasLogo();
    PaintRevMain(canvas, viewLogic.state);
    PaintRevPresetBar(canvas, viewLogic.state.presetMenu);
}

bool RevView::attached(CView* parent)
{
    const bool ok = DesignView::attached(parent);
    if (timer)
        timer->stop();
    timer = makeOwned<CVSTGUITimer>([this](CVSTGUITimer*) { onTimer(); }, 50, true);
    return ok;
}

bool RevView::removed(CView* parent)
{
    if (timer) {
        timer->stop();
        timer = nullptr;
    }
    return DesignView::removed(parent);
}

void RevView::onTimer()
{
    viewLogic.pullFromController();
    if (std::chrono::steady_clock::now() - paintEnd >= paintTime)
        invalid();
}

void RevView::finish(Event& event, const RevEventResult& result)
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

void RevView::onMouseDownEvent(MouseDownEvent& event)
{
    const CPoint p = toDesign(event.mousePosition);
    finish(event, viewLogic.mouseDown(p.x, p.y, event.clickCount));
}

void RevView::onMouseMoveEvent(MouseMoveEvent& event)
{
    const CPoint p = toDesign(event.mousePosition);
    finish(event, viewLogic.mouseMove(p.x, p.y, event.modifiers.has(ModifierKey::Shift)));
}

void RevView::onMouseUpEvent(MouseUpEvent& event) { finish(event, viewLogic.mouseUp()); }

void RevView::onMouseCancelEvent(MouseCancelEvent& event) { finish(event, viewLogic.mouseUp()); }

void RevView::onMouseWheelEvent(MouseWheelEvent& event)
{
    const CPoint p = toDesign(event.mousePosition);
    finish(event, viewLogic.wheel(p.x, p.y, event.deltaY));
}

void RevView::onKeyboardEvent(KeyboardEvent& event)
{
    if (event.type != EventType::KeyDown)
        return;
    RevKey key = RevKey::Character;
    if (event.virt == VirtualKey::Escape)
        key = RevKey::Escape;
    else if (event.virt == VirtualKey::Return || event.virt == VirtualKey::Enter)
        key = RevKey::Return;
    else if (event.virt == VirtualKey::Back)
        key = RevKey::Back;
    else if (event.virt != VirtualKey::None && event.character == 0)
        return;
    finish(event, viewLogic.key(key, static_cast<uint32_t>(event.character)));
}

}  // namespace qelmar
