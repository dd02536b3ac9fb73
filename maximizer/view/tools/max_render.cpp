// qelmar_max_render OUT_PREFIX [WIDTH HEIGHT]: PNGs of the maximizer's view (running, list open, bypassed).
#include "framework/ui/tools/render.h"
#include "maximizer/view/max_view.h"
#include "maximizer/view/tools/max_demo_state.h"

#include <memory>

using namespace qelmar;
using namespace qelmar::maximizer;

int main(int argc, char** argv)
{
    // Builds a fresh port and view per variant, so no state carries over: 0 is running, 1 has the
    // preset list open, 2 is bypassed.
    return RunRenderTool(argc, argv, "qelmar_max_render", 3, [](int variant, const VSTGUI::CRect& rect) {
        auto port = std::make_unique<DemoPort>();
        DemoPort* p = port.get();
        // Set before the view exists; the demo ticks write meters only, so the bypass holds for
        // the whole run.
        if (variant == 2)
            p->normalized[kMaxBypass] = 1;
        auto view = VSTGUI::makeOwned<MaxView>(rect, std::move(port));
        if (variant == 0) {
            GiveEmbeddedLogo(*view);
        }
        MaxViewLogic& logic = view->logic();
        RunDemoTicks(logic, *p);
        PresetMenuState& menu = logic.model.presetMenu;
        // Written straight into the model after the last tick, so the picture shows exactly these
        // rows.
        menu.entries = {{"قرآن", false, ""},
                        {"نشيد", false, ""},
                        {"بودكاست", false, ""},
                        {"خام", false, ""},
                        {"Friday khutbah", true, "a.json"},
                        {"Loud master", true, "b.json"}};
        menu.currentName = variant == 0 ? "" : "نشيد";
        if (variant == 1) {
            menu.open = true;
            menu.hoverRow = 1;
            menu.naming = true;
            menu.typedName = "Night";
        }
        // The returned pointer shares ownership, which keeps the view alive after the local one is
        // gone.
        return VSTGUI::SharedPointer<VSTGUI::CView>(view);
    });
}
