// qelmar_max_render OUT_PREFIX [WIDTH HEIGHT]: PNGs of the maximizer's view (running, list open, bypassed).
#include "framework/ui/tools/render.h"
#include "maximizer/view/max_view.h"
#include "maximizer/view/tools/max_demo_state.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qelmar;

int main(int argc, char** argv)
{
    std::string prefix;
    int w = 0, h = 0;
    if (!ReadRenderArgs(argc, argv, "qelmar_max_render", prefix, w, h))
        return 2;
    InitOffscreenVstgui();
    int failures = 0;
    for (int variant = 0; variant < 3; ++variant) {
        auto port = std::make_unique<DemoPort>();
        DemoPort* p = port.get();
        if (variant == 2)
            p->normalized[kMaxBypass] = 1;
        auto view = VSTGUI::makeOwned<MaxView>(VSTGUI::CRect(0, 0, w, h), std::move(port));
        if (variant == 0) {
            GiveEmbeddedLogo(*view);
        }
        MaxViewLogic& logic = view->logic();
        RunDemoTicks(logic, *p);
        PresetMenuState& menu = logic.model.presetMenu;
        menu.entries = {{"قرآن", false, ""}, {"نشيد", false, ""}, {"بودكاست", false, ""}, {"خام", false, ""},
                        {"Friday khutbah", true, "a.json"}, {"Loud master", true, "b.json"}};
        menu.currentName = variant == 0 ? "" : "نشيد";
        if (variant == 1) {
            menu.open = true;
            menu.hoverRow = 1;
            menu.naming = true;
            menu.typedName = "Night";
        }
        const std::string path = prefix + std::to_string(variant) + ".png";
        if (RenderViewToPng(view, w, h, path))
            std::printf("%s\n", path.c_str());
        else
            ++failures;
    }
    return failures ? 1 : 0;
}
