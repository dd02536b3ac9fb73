#include "eq/view/eq_view.h"

#include "eq/view/eq_painters.h"
#include "framework/ui/palette.h"

namespace qelmar::eq {

using namespace VSTGUI;

EqView::EqView(const CRect& size, std::unique_ptr<EqPort> port)
    : LogicView(size, ToCColor(palette::kBackground), 40, std::move(port))
{}

EqView::~EqView()
{
    logic().close();
}

bool EqView::paintVariant(ui::Canvas& canvas)
{
    logic().pullFromController();
    logic().model.hasLogo = hasLogo();
    PaintEq(canvas, logic().model, EqCommandState{logic().canUndo, logic().canRedo, logic().abIsA});
    PaintEqPresetMenu(canvas, logic().model.presetMenu);
    return true;
}

}  // namespace qelmar::eq
