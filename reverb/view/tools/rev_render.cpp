// qelmar_rev_render OUT_PREFIX [WIDTH HEIGHT]: PNGs of the reverb's view
// (0: REVERB + POST, 1: ANALYZER with the preset list open, 2: bypassed with the settings menu open).
#include "framework/ui/tools/render.h"
#include "reverb/view/rev_view.h"
#include "reverb/view/tools/rev_demo_state.h"

#include <memory>

using namespace qelmar;
using namespace qelmar::reverb;

int main(int argc, char** argv)
{
    // The callback builds one view for each variant number, 0 to 2, and the tool does the rest
    // with the returned view.
    return RunRenderTool(argc, argv, "qelmar_rev_render", 3, [](int variant, const VSTGUI::CRect& rect) {
        auto port = std::make_unique<DemoPort>();
        // Kept because the view takes over the port below. The changes through it must come before
        // pullFromController, which copies the port's state into the model.
        DemoPort* p = port.get();
        if (variant == 1)
            p->setPlain(kRevViewMode, 0);
        if (variant == 2)
            p->setPlain(kRevBypass, 1);
        auto view = VSTGUI::makeOwned<RevView>(rect, std::move(port));
        GiveEmbeddedLogo(*view);
        RevViewLogic& logic = view->logic();
        logic.pullFromController();
        PresetMenuState& menu = logic.model.presetMenu;
        // The list is set by hand, so the pictures do not depend on presets saved on the machine.
        menu.entries = {{"قرآن", false, ""},
                        {"نشيد", false, ""},
                        {"بودكاست", false, ""},
                        {"خام", false, ""},
                        {"Friday hall", true, "a.json"}};
        menu.currentName = variant == 0 ? "" : "نشيد";
        if (variant == 1) {
            menu.open = true;
            // Row 1 is also the current preset, so one row shows both states.
            menu.hoverRow = 1;
        }
        if (variant == 2) {
            logic.model.menuOpen = true;
            logic.model.menuHover = 2;
        }
        return VSTGUI::SharedPointer<VSTGUI::CView>(view);
    });
}
