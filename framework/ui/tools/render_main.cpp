// qelmar_render_view OUT_DIR [WIDTH HEIGHT]: PNG renders of the editors' views.
#include "framework/ui/tools/render.h"

#include "framework/ui/design_view.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Draws the items one after another; a failed one is counted and the rest are still tried, so the
// exit code is 1 if any failed and 2 for a missing argument.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: qelmar_render_view OUT_DIR [WIDTH HEIGHT]\n");
        return 2;
    }
    const std::string dir = argv[1];
    // A custom size needs both numbers; with OUT_DIR and WIDTH alone both values stay at the
    // default.
    const int w = argc > 3 ? std::atoi(argv[2]) : 1180;
    const int h = argc > 3 ? std::atoi(argv[3]) : 700;
    struct Item {
        const char* file;
        const char* title;
        VSTGUI::CColor color;
    } items[] = {
        {"eq.png", "Qelmar EQ", VSTGUI::CColor(9, 11, 14, 255)},
        {"reverb.png", "Qelmar Reverb", VSTGUI::CColor(10, 10, 11, 255)},
        {"compressor.png", "Qelmar Compressor", VSTGUI::CColor(10, 10, 11, 255)},
        {"maximizer.png", "Qelmar Maximizer", VSTGUI::CColor(10, 10, 11, 255)},
    };
    int failures = 0;
    for (const Item& it : items) {
        auto view = VSTGUI::makeOwned<qelmar::PlainView>(VSTGUI::CRect(0, 0, w, h), it.color, it.title);
        // The directory is not created here: if it does not exist, fopen in RenderViewToPng fails
        // and the item counts as a failure.
        const std::string path = dir + "/" + it.file;
        if (qelmar::RenderViewToPng(view, w, h, path))
            std::printf("%s\n", path.c_str());
        else
            ++failures;
    }
    return failures ? 1 : 0;
}
