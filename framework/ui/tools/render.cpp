/*
 * Draws a view into an offscreen bitmap and gives the result out as a PNG file or as raw RGBA
 * bytes. Both routes go through Draw, which starts VSTGUI, sizes the view and paints it into a
 * fresh context; the callers then encode the bitmap or lock its pixels. Failures are reported as
 * false or an empty string. RunRenderTool wraps the PNG route in a command line loop.
 */
#include "framework/ui/tools/render.h"

#include "framework/ui/logo.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/coffscreencontext.h"
#include "vstgui/lib/platform/iplatformbitmap.h"
#include "vstgui/lib/platform/platformfactory.h"
#include "vstgui/lib/vstguiinit.h"

#include <cstdio>
#include <cstdlib>

namespace qelmar {

using namespace VSTGUI;

void InitOffscreenVstgui()
{
    // The static's initializer runs on the first call only, and C++ makes other threads wait until
    // it is done.
    static bool done = [] {
        VSTGUI::init(nullptr);
        return true;
    }();
    (void)done;
}

void GiveEmbeddedLogo(DesignView& view)
{
    // The platform factory used below is there only once the library has been started.
    InitOffscreenVstgui();
    if (auto bitmap = getPlatformFactory().createBitmapFromMemory(EmbeddedLogo(), EmbeddedLogoSize()))
        view.setLogoBitmap(makeOwned<CBitmap>(bitmap));
}

bool ReadRenderArgs(int argc, char** argv, const char* program, std::string& prefix, int& width, int& height)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s OUT_PREFIX [WIDTH HEIGHT]\n", program);
        return false;
    }
    prefix = argv[1];
    // Width and height are taken only as a pair: a WIDTH alone is ignored and the default stands.
    width = argc > 3 ? std::atoi(argv[2]) : 1180;
    height = argc > 3 ? std::atoi(argv[3]) : 700;
    return true;
}

int RunRenderTool(int argc, char** argv, const char* program, int count,
                  const std::function<SharedPointer<CView>(int variant, const CRect& rect)>& make)
{
    std::string prefix;
    int w = 0, h = 0;
    if (!ReadRenderArgs(argc, argv, program, prefix, w, h))
        return 2;
    InitOffscreenVstgui();
    int failures = 0;
    for (int variant = 0; variant < count; ++variant) {
        const SharedPointer<CView> view = make(variant, CRect(0, 0, w, h));
        const std::string path = prefix + std::to_string(variant) + ".png";
        // A null view counts as a failure too, and the loop goes on so that one bad variant does
        // not cost the others.
        if (view && RenderViewToPng(view, w, h, path))
            std::printf("%s\n", path.c_str());
        else
            ++failures;
    }
    return failures ? 1 : 0;
}

namespace {

SharedPointer<CBitmap> Draw(CView* view, int width, int height)
{
    InitOffscreenVstgui();
    auto context = COffscreenContext::create(CPoint(width, height));
    if (!context)
        return nullptr;
    view->setViewSize(CRect(0, 0, width, height), false);
    view->setMouseableArea(CRect(0, 0, width, height));
    context->beginDraw();
    view->draw(context);
    context->endDraw();
    // The context ends with this function, so the caller gets a reference of its own that keeps
    // the bitmap alive.
    return shared(context->getBitmap());
}

}  // namespace

bool RenderViewToPng(CView* view, int width, int height, const std::string& path)
{
    auto bitmap = Draw(view, width, height);
    if (!bitmap || !bitmap->getPlatformBitmap())
        return false;
    auto png = getPlatformFactory().createBitmapMemoryPNGRepresentation(bitmap->getPlatformBitmap());
    if (png.empty())
        return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first in the condition so the file is closed after a short write as well; it
    // can also report data that failed on the final flush.
    return std::fclose(f) == 0 && ok;
}

std::string RenderViewPixels(CView* view, int width, int height)
{
    auto bitmap = Draw(view, width, height);
    if (!bitmap || !bitmap->getPlatformBitmap())
        return {};
    // Passing false asks for colours not premultiplied by alpha.
    auto access = bitmap->getPlatformBitmap()->lockPixels(false);
    if (!access)
        return {};
    std::string out(static_cast<size_t>(width) * height * 4, '\0');
    for (int y = 0; y < height; ++y) {
        // Rows in the bitmap may be padded, so the source steps by getBytesPerRow while the output
        // is packed at width * 4.
        const uint8_t* row = access->getAddress() + static_cast<size_t>(y) * access->getBytesPerRow();
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = row + x * 4;
            char* o = &out[(static_cast<size_t>(y) * width + x) * 4];
            // to RGBA whatever the platform's order
            switch (access->getPixelFormat()) {
            case IPlatformBitmapPixelAccess::kARGB:
                o[0] = p[1], o[1] = p[2], o[2] = p[3], o[3] = p[0];
                break;
            case IPlatformBitmapPixelAccess::kRGBA:
                o[0] = p[0], o[1] = p[1], o[2] = p[2], o[3] = p[3];
                break;
            case IPlatformBitmapPixelAccess::kABGR:
                o[0] = p[3], o[1] = p[2], o[2] = p[1], o[3] = p[0];
                break;
            case IPlatformBitmapPixelAccess::kBGRA:
                o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = p[3];
                break;
            }
        }
    }
    return out;
}

}  // namespace qelmar
