// qelmar_comp_render OUT_DIR [WIDTH HEIGHT]: the compressor view in a typical state as PNGs.
#include "compressor/view/tools/comp_demo_state.h"
#include "framework/ui/tools/render.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Renders the view with the preset list closed, then open. A failed image does not stop the other
// one; the exit code is 1 if either failed.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qelmar_comp_render OUT_DIR [WIDTH HEIGHT]\n");
        return 2;
    }
    const std::string dir = argv[1];
    // A width without a height leaves argc at 3, so both defaults stand.
    const int w = argc > 3 ? std::atoi(argv[2]) : 1180;
    const int h = argc > 3 ? std::atoi(argv[3]) : 700;
    int failures = 0;
    for (bool open : {false, true}) {
        // owned adopts the reference the maker returns without adding one, so each pass releases
        // its view.
        auto view = VSTGUI::owned(qelmar::compressor::MakeTypicalCompView(VSTGUI::CRect(0, 0, w, h), open));
        const std::string path = dir + (open ? "/compressor-presets.png" : "/compressor.png");
        if (qelmar::RenderViewToPng(view, w, h, path))
            std::printf("%s\n", path.c_str());
        else
            ++failures;
    }
    return failures ? 1 : 0;
}
