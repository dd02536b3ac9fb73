// qelmar_eq_render OUT_PREFIX [WIDTH HEIGHT]: PNGs of the equalizer's view (playing, typing,
// menu open and naming, bypassed).
#include "eq/view/tools/eq_demo_state.h"
#include "framework/ui/tools/render.h"

using namespace qelmar;
using namespace qelmar::eq;

int main(int argc, char** argv)
{
    return RunRenderTool(argc, argv, "qelmar_eq_render", kEqDemoSceneCount, [](int scene, const VSTGUI::CRect& rect) {
        auto view = MakeEqDemoView(rect, EqDemoModel(scene), EqDemoCommands(scene));
        if (scene != kEqDemoBypassed) {
            GiveEmbeddedLogo(*view);
        }
        return VSTGUI::SharedPointer<VSTGUI::CView>(view);
    });
}
