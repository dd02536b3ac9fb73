#include "comp_view.h"

#include "comp_painters.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/clinestyle.h"
#include "vstgui/lib/cvstguitimer.h"
#include "vstgui/lib/events.h"

#include <chrono>

namespace qelmar {
namespace {

using namespace VSTGUI;

constexpr uint32_t kTimerMs = 50;

CColor Rgba(const uint8_t (&c)[4])
{
    return CColor(c[0], c[1], c[2], c[3]);
}

class CompView final : public DesignView {
public:
    CompView(const CRect& rect, std::shared_ptr<CompEditHost> host)
    : DesignView(rect, Rgba(kCompViewBackground)), host(std::move(host)), logic(this->host.get())
    {
    }

    ~CompView() override
    {
        if (timer)
            timer->stop();
    }

    CompViewLogic& behaviour() { return logic; }

    bool attached(CView* parent) override
    {
        const bool ok = DesignView::attached(parent);
        if (timer)
            timer->stop();
        timer = makeOwned<CVSTGUITimer>([this](CVSTGUITimer*) { onTimer(); }, kTimerMs, true);
        return ok;
    }

    bool removed(CView* parent) override
    {
        if (timer) {
            timer->stop();
            timer = nullptr;
        }
        // An editor closed during a drag still ends the host's edit.
        logic.endOpenEdit();
        return DesignView::removed(parent);
    }

    void draw(CDrawContext* context) override
    {
        const auto start = Clock::now();
        context->setLineStyle(CLineStyle(CLineStyle::kLineCapButt, CLineStyle::kLineJoinRound));
        DesignView::draw(context);
        lastPaintEnd = Clock::now();
        lastPaintTime = lastPaintEnd - start;
    }

    void onMouseDownEvent(MouseDownEvent& event) override
    {
        const CPoint p = toDesign(event.mousePosition);
        apply(logic.mouseDown(p.x, p.y, static_cast<int32_t>(event.clickCount)), event);
    }

    void onMouseMoveEvent(MouseMoveEvent& event) override
    {
        const CPoint p = toDesign(event.mousePosition);
        apply(logic.mouseMove(p.x, p.y, event.modifiers.has(ModifierKey::Shift)), event);
    }

    void onMouseUpEvent(MouseUpEvent& event) override { apply(logic.mouseUp(), event); }

    void onMouseCancelEvent(MouseCancelEvent& event) override { apply(logic.mouseUp(), event); }

    void onMouseWheelEvent(MouseWheelEvent& event) override
    {
        const CPoint p = toDesign(event.mousePosition);
        apply(logic.wheel(p.x, p.y, event.deltaY), event);
    }

    void onKeyboardEvent(KeyboardEvent& event) override
    {
        if (event.type != EventType::KeyDown)
            return;
        CompKey key = CompKey::Other;
        switch (event.virt) {
        case VirtualKey::Escape:
            key = CompKey::Escape;
            break;
        case VirtualKey::Return:
        case VirtualKey::Enter:
            key = CompKey::Return;
            break;
        case VirtualKey::Back:
            key = CompKey::Backspace;
            break;
        default:
            break;
        }
        apply(logic.key(key, static_cast<uint32_t>(event.character)), event);
    }

protected:
    void paint(cui::Canvas& canvas) override
    {
        logic.model.hasLogo = hasLogo();
        PaintCompMain(canvas, logic.model);
        PaintCompPresetList(canvas, logic.model.presetMenu);
    }

private:
    void onTimer()
    {
        logic.tick();
        // Every tick repaints, unless painting takes longer than the ticks come: then the
        // window gets as much idle time as a paint takes, so input and the host stay served.
        if (Clock::now() - lastPaintEnd >= lastPaintTime)
            invalid();
    }

    void apply(const CompEventResult& r, Event& event)
    {
        if (r.wantsFocus) {
            if (CFrame* frame = getFrame())
                frame->setFocusView(this);
        }
        if (r.invalidate)
            invalid();
        if (r.handled)
            event.consumed = true;
    }

    using Clock = std::chrono::steady_clock;

    std::shared_ptr<CompEditHost> host;
    CompViewLogic logic;
    Clock::time_point lastPaintEnd{};
    Clock::duration lastPaintTime{};
    SharedPointer<CVSTGUITimer> timer;
};

}  // namespace

DesignView* CreateCompView(const CRect& rect, std::shared_ptr<CompEditHost> host)
{
    return new CompView(rect, std::move(host));
}

CompViewLogic* CompViewLogicOf(CView* view)
{
    auto* v = dynamic_cast<CompView*>(view);
    return v ? &v->behaviour() : nullptr;
}

}  // namespace qelmar
