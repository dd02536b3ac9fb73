// qelmar_eq_render OUT_PREFIX [WIDTH HEIGHT]: PNGs of the equalizer's view (playing, typing,
// menu open and naming, bypassed).
#include "eq/view/tools/eq_demo_state.h"
#include "framework/ui/tools/render.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qelmar;

int main(int argc, char** argv)
{
    std::string prefix;
    int w = 0, h = 0;
    if (!ReadRenderArgs(argc, argv, "qelmar_eq_render", prefix, w, h))
        return 2;
    InitOffscreenVstgui();
    int failures = 0;
    for (int32_t scene = 0; scene < kEqDemoSceneCount; ++scene) {
        auto view = MakeEqDemoView(VSTGUI::CRect(0, 0, w, h), EqDemoModel(scene), EqDemoCommands(scene));
        if (scene != kEqDemoBypassed) {
            GiveEmbeddedLogo(*view);
        }
        const std::string path = prefix + std::to_string(scene) + ".png";
        if (RenderViewToPng(view, w, h, path))
            std::printf("%s\n", path.c_str());
        else
            ++failures;
    }
    return failures ? 1 : 0;
}
