/*
 * Draws the reverb editor from the model held by its logic.
 */
#include "reverb/view/rev_view.h"

#include "reverb/view/rev_painters.h"
#include "framework/ui/palette.h"

namespace qelmar::reverb {

using namespace VSTGUI;

RevView::RevView(const CRect& size, std::unique_ptr<ParamPort> port)
    : LogicView(size, ToCColor(palette::kBackground), 50, std::move(port))
{}

void RevView::paint(cui::Canvas& canvas)
{
    // The painters receive only the model, so the flag must be current before they run.
    logic().model.hasLogo = hasLogo();
    PaintRevMain(canvas, logic().model);
    // Comes last so the list lies over the panel.
    PaintRevPresetList(canvas, logic().model.presetMenu);
}

}  // namespace qelmar::reverb
