/*
 * Ties the compressor's view logic to a VSTGUI view: the logic keeps the model, paint draws from
 * it, and two free functions create the view and reach its logic.
 */
#include "compressor/view/comp_view.h"

#include "compressor/view/comp_painters.h"
#include "framework/ui/logic_view.h"
#include "framework/ui/palette.h"

namespace qelmar::compressor {
namespace {

using namespace VSTGUI;

// The gain-reduction history holds 220 values, one per tick, so it spans 11 seconds.
constexpr uint32_t kTimerMs = 50;

class CompView final : public LogicView<CompViewLogic, std::shared_ptr<CompParamPort>> {
public:
    CompView(const CRect& rect, std::shared_ptr<CompParamPort> host)
        : LogicView(rect, ToCColor(palette::kBackground), kTimerMs, std::move(host))
    {}

protected:
    void paint(cui::Canvas& canvas) override
    {
        logic().model.hasLogo = hasLogo();
        PaintCompMain(canvas, logic().model);
        PaintCompPresetList(canvas, logic().model.presetMenu);
    }
};

}  // namespace

DesignView* CreateCompView(const CRect& rect, std::shared_ptr<CompParamPort> host)
{
    return new CompView(rect, std::move(host));
}

CompViewLogic* CompViewLogicOf(CView* view)
{
    // A null view also ends as null here.
    auto* v = dynamic_cast<CompView*>(view);
    return v ? &v->logic() : nullptr;
}

}  // namespace qelmar::compressor
