#include "max_view.h"

#include "max_painters.h"

namespace qelmar {

using namespace VSTGUI;

MaxView::MaxView(const CRect& size, std::unique_ptr<ParamPort> p)
: InteractiveView(size, CColor(9, 11, 14, 255), 50), port(std::move(p)), state(port.get())
{
}

void MaxView::paint(cui::Canvas& canvas)
{
    state.model.hasLogo = hasLogo();
    PaintMaxMain(canvas, state.model);
    PaintMaxPresetList(canvas, state.model.presetMenu);
}

}  // namespace qelmar
