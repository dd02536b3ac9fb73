#include "compressor/view/comp_view.h"

#include "compressor/view/comp_painters.h"
#include "framework/ui/interactive_view.h"

namespace qelmar {
namespace {

using namespace VSTGUI;

constexpr uint32_t kTimerMs = 50;

CColor Rgba(const uint8_t (&c)[4])
{
    return CColor(c[0], c[1], c[2], c[3]);
}

class CompView final : public InteractiveView {
public:
    CompView(const CRect& rect, std::shared_ptr<CompParamPort> host)
    : InteractiveView(rect, Rgba(kCompViewBackground), kTimerMs), host(std::move(host)), logic(this->host.get())
    {
    }

    CompViewLogic& behaviour() { return logic; }

protected:
    void paint(cui::Canvas& canvas) override
    {
        logic.model.hasLogo = hasLogo();
        PaintCompMain(canvas, logic.model);
        PaintCompPresetList(canvas, logic.model.presetMenu);
    }

    bool tick() override { return logic.tick(); }
    void closeEdits() override { logic.closeEdits(); }
    ViewEventResult mouseDown(double x, double y, uint32_t clicks) override
    {
        return logic.mouseDown(x, y, static_cast<int32_t>(clicks));
    }
    ViewEventResult mouseMove(double x, double y, bool fine) override { return logic.mouseMove(x, y, fine); }
    ViewEventResult mouseUp() override { return logic.mouseUp(); }
    ViewEventResult wheel(double x, double y, double dy) override { return logic.wheel(x, y, dy); }
    ViewEventResult key(ViewKey k, uint32_t character) override { return logic.key(k, character); }

private:
    std::shared_ptr<CompParamPort> host;  // before logic, which points at it
    CompViewLogic logic;
};

}  // namespace

DesignView* CreateCompView(const CRect& rect, std::shared_ptr<CompParamPort> host)
{
    return new CompView(rect, std::move(host));
}

CompViewLogic* CompViewLogicOf(CView* view)
{
    auto* v = dynamic_cast<CompView*>(view);
    return v ? &v->behaviour() : nullptr;
}

}  // namespace qelmar
