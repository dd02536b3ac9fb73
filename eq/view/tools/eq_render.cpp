// qelmar_eq_render OUT_PREFIX [WIDTH HEIGHT]: PNGs of the equalizer's view (playing, typing,
// menu open and naming, bypassed).
#include "eq_demo_state.h"
#include "logo.h"
#include "tools/render.h"

#include "vstgui/lib/platform/platformfactory.h"

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace qelmar;

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qelmar_eq_render OUT_PREFIX [WIDTH HEIGHT]\n");
        return 2;
    }
    const std::string prefix = argv[1];
    const int w = argc > 3 ? std::atoi(argv[2]) : 1180;
    const int h = argc > 3 ? std::atoi(argv[3]) : 700;
    InitOffscreenVstgui();
    int failures = 0;
    for (int32_t scene = 0; scene < kEqDemoSceneCount; ++scene) {
        auto view = MakeEqDemoView(VSTGUI::CRect(0, 0, w, h), EqDemoModel(scene), EqDemoCommands(scene));
        if (scene != kEqDemoBypassed) {
            if (auto bitmap = VSTGUI::getPlatformFactory().createBitmapFromMemory(EmbeddedLogo(), EmbeddedLogoSize()))
                view->setLogoBitmap(VSTGUI::makeOwned<VSTGUI::CBitmap>(bitmap));
        }
        const std::string path = prefix + std::to_string(scene) + ".png";
        if (RenderViewToPng(view, w, h, path))
            std::printf("%s\n", path.c_str());
        else
            ++failures;
    }
    return failures ? 1 : 0;
}
