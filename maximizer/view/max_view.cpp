/*
 * Draws the maximizer by passing the logic's model to free painter functions.
 */
#include "maximizer/view/max_view.h"

#include "maximizer/view/max_painters.h"
#include "framework/ui/palette.h"

namespace qelmar::maximizer {

using namespace VSTGUI;

MaxView::MaxView(const CRect& size, std::unique_ptr<ParamPort> port)
    : LogicView(size, ToCColor(palette::kBackground), 50, std::move(port))
{}

void MaxView::paint(cui::Canvas& canvas)
{
    // Set before painting, since the painters get only the model.
    logic().model.hasLogo = hasLogo();
    PaintMaxMain(canvas, logic().model);
    // Comes last so the list lies over the controls.
    PaintMaxPresetList(canvas, logic().model.presetMenu);
}

}  // namespace qelmar::maximizer
