// qelmar_rev_render OUT_PREFIX [WIDTH HEIGHT]: PNGs of the reverb's view
// (0: REVERB + POST, 1: ANALYZER with the preset list open, 2: bypassed with the settings menu open).
#include "framework/ui/tools/render.h"
#include "reverb/view/rev_view.h"
#include "reverb/view/tools/rev_demo_state.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qelmar;

int main(int argc, char** argv)
{
    std::string prefix;
    int w = 0, h = 0;
    if (!ReadRenderArgs(argc, argv, "qelmar_rev_render", prefix, w, h))
        return 2;
    InitOffscreenVstgui();
    int failures = 0;
    for (int variant = 0; variant < 3; ++variant) {
        auto port = std::make_unique<DemoPort>();
        DemoPort* p = port.get();
        if (variant == 1)
            p->setPlain(kRevViewMode, 0);
        if (variant == 2)
            p->setPlain(kRevBypass, 1);
        auto view = VSTGUI::makeOwned<RevView>(VSTGUI::CRect(0, 0, w, h), std::move(port));
        GiveEmbeddedLogo(*view);
        RevViewLogic& logic = view->logic();
        logic.pullFromController();
        PresetMenuState& menu = logic.model.presetMenu;
        menu.entries = {{"قرآن", false, ""}, {"نشيد", false, ""}, {"بودكاست", false, ""}, {"خام", false, ""},
                        {"Friday hall", true, "a.json"}};
        menu.currentName = variant == 0 ? "" : "نشيد";
        if (variant == 1) {
            menu.open = true;
            menu.hoverRow = 1;
        }
        if (variant == 2) {
            logic.model.menuOpen = true;
            logic.model.menuHover = 2;
        }
        const std::string path = prefix + std::to_string(variant) + ".png";
        if (RenderViewToPng(view, w, h, path))
            std::printf("%s\n", path.c_str());
        else
            ++failures;
    }
    return failures ? 1 : 0;
}
