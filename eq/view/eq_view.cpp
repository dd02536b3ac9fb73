#include "eq_view.h"

namespace qelmar {

using namespace VSTGUI;

EqView::EqView(const CRect& size, std::unique_ptr<EqPort> p)
: InteractiveView(size, CColor(9, 11, 14, 255), 40), port(std::move(p)), state(port.get())
{
}

EqView::~EqView() { state.close(); }

void EqView::paint(cui::Canvas& canvas)
{
    state.pullFromController();
    state.model.hasLogo = hasLogo();
    PaintEqView(canvas, state.model);
}

void PaintEqView(cui::Canvas& canvas, const EqViewModel&)
{
    const cui::Color line{212, 175, 55, 255};
    canvas.logo(490, 200, 200, 160);
    canvas.text("Qelmar EQ", 290, 390, 600, 40, cui::kAlignCenter, 26, true, cui::Color{232, 226, 210, 255});
    canvas.line(440, 440, 740, 440, line, 1.5);
}

}  // namespace qelmar
