/*
 * Decodes the logo once, scales it to fit its slot and keeps the result in one state shared by the
 * whole module. LoadLogo marks the attempt before doing anything else, so a failure is as final as
 * a success and leaves a null bitmap with zero sizes. Painters read the outcome through
 * ModuleLogo.
 */
#include "framework/ui/logo.h"

#include "vstgui/lib/platform/iplatformbitmap.h"
#include "vstgui/lib/platform/platformfactory.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qelmar {
namespace {

using namespace VSTGUI;

LogoState& State()
{
    // A local static is built on first use, so callers do not depend on the order in which globals
    // are initialised.
    static LogoState state;
    return state;
}

void Log(const char* message, double a, double b)
{
    // Logging is opt-in through the environment; a log file that cannot be opened is silently
    // ignored.
    if (!std::getenv("QELMAR_LOG"))
        return;
    if (FILE* f = std::fopen("qelmar-logo.log", "a")) {
        std::fprintf(f, "%s %.0f x %.0f\n", message, a, b);
        std::fclose(f);
    }
}

}  // namespace

const LogoState& ModuleLogo()
{
    return State();
}

void ReleaseLogo()
{
    // tried stays set, so a later LoadLogo returns early and does not create a bitmap again.
    State().bitmap = nullptr;
}

void ResetLogoForTesting()
{
    State() = LogoState();
}

void LoadLogo(const void* bytes, uint32_t length, double slotW, double slotH, double imageW, double imageH)
{
    LogoState& st = State();
    if (st.tried)
        return;
    st.tried = true;
    if (slotH < 1 || slotW < 1 || !bytes || length < 100 || imageW < 1 || imageH < 1) {
        Log("bad input", imageW, imageH);
        return;
    }
    const IPlatformFactory& factory = getPlatformFactory();
    PlatformBitmapPtr decoded = factory.createBitmapFromMemory(bytes, length);
    // cairo hands back an empty bitmap for bytes that are not an image
    if (!decoded || decoded->getSize().x < 1 || decoded->getSize().y < 1) {
        Log("png decode failed", 0, 0);
        return;
    }
    // The smaller ratio keeps the proportions and fits both sides: 586 x 461 in a slot of 100 x 50
    // gives s = 50 / 461, hence 64 x 50 after rounding.
    const double s = slotH / imageH < slotW / imageW ? slotH / imageH : slotW / imageW;
    const int32_t fw = static_cast<int32_t>(imageW * s + 0.5);
    const int32_t fh = static_cast<int32_t>(imageH * s + 0.5);
    // A very elongated image can round to nothing: 1000 x 10 in a 20 x 20 slot has s = 0.02 and a
    // height of 0.2, which becomes 0.
    if (fw <= 0 || fh <= 0) {
        Log("bad slot size", slotW, slotH);
        return;
    }
    PlatformBitmapPtr fitted = factory.createBitmap(CPoint(fw, fh));
    if (!fitted) {
        Log("pixel bitmap failed", fw, fh);
        return;
    }
    auto src = decoded->lockPixels(true);
    auto dst = fitted->lockPixels(true);
    if (!src || !dst) {
        Log("pixel access failed", fw, fh);
        return;
    }
    const CPoint srcSize = decoded->getSize();
    const int32_t srcW = static_cast<int32_t>(srcSize.x), srcH = static_cast<int32_t>(srcSize.y);
    uint32_t last = 0;
    // Nearest-pixel sampling without blending: at a fitted width of 64, column 1 reads source
    // column 586 / 64 = 9.16, cut to 9. Row addresses use getBytesPerRow because rows may be
    // padded.
    for (int32_t y = 0; y < fh; ++y) {
        double fy = imageH * y / fh;
        if (fy > imageH - 1)
            fy = imageH - 1;
        const int32_t sy = static_cast<int32_t>(fy);
        auto* out = reinterpret_cast<uint32_t*>(dst->getAddress() + static_cast<size_t>(y) * dst->getBytesPerRow());
        for (int32_t x = 0; x < fw; ++x) {
            double fx = x * imageW / fw;
            if (fx > imageW - 1)
                fx = imageW - 1;
            const int32_t sx = static_cast<int32_t>(fx);
            // The decoded image may be smaller than imageW x imageH; positions beyond it repeat
            // the last pixel read, or zero before the first.
            if (sx >= 0 && sy >= 0 && sx < srcW && sy < srcH) {
                const auto* row = src->getAddress() + static_cast<size_t>(sy) * src->getBytesPerRow();
                std::memcpy(&last, row + static_cast<size_t>(sx) * 4, 4);
            }
            out[x] = last;
        }
    }
    // Both pixel accesses are released before the bitmap is wrapped for drawing.
    src = nullptr;
    dst = nullptr;
    st.bitmap = makeOwned<CBitmap>(fitted);
    st.width = fw;
    st.height = fh;
}

}  // namespace qelmar
