#include "rev_view.h"

#include "rev_painters.h"

namespace qelmar {

using namespace VSTGUI;

RevView::RevView(const CRect& size, std::unique_ptr<ParamPort> p)
: InteractiveView(size, CColor(9, 11, 14, 255), 50), port(std::move(p)), viewLogic(port.get())
{
}

void RevView::paint(cui::Canvas& canvas)
{
    viewLogic.state.hasLogo = hasLogo();
    PaintRevMain(canvas, viewLogic.state);
    PaintRevPresetBar(canvas, viewLogic.state.presetMenu);
}

}  // namespace qelmar
