#include "eq_view.h"

#include "eq_painters.h"

namespace qelmar {

using namespace VSTGUI;

EqView::EqView(const CRect& size, std::unique_ptr<EqPort> p)
: InteractiveView(size, CColor(9, 11, 14, 255), 40), port(std::move(p)), state(port.get())
{
}

EqView::~EqView() { state.close(); }

bool EqView::paintVariant(ui::Canvas& canvas)
{
    state.pullFromController();
    state.model.hasLogo = hasLogo();
    PaintEq(canvas, state.model, EqCommandState{state.canUndo, state.canRedo, state.abIsA});
    PaintEqPresetMenu(canvas, state.model.presetMenu);
    return true;
}

}  // namespace qelmar
