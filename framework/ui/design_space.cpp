/*
 * Chooses the editor's window size from the work area and optional text overrides, and computes
 * the scale and offsets that centre the design space in a view. The functions are pure
 * calculations with no stored state.
 */
#include "framework/ui/design_space.h"

#include "framework/number_text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>

namespace qelmar {
namespace {

// atof / atoi, locale-free: text that is not a number reads as 0.
double ReadNumber(const char* text)
{
    double v = 0.0;
    return ParseDouble(text, v) ? v : 0.0;
}

long ReadInt(const char* text)
{
    return text ? std::strtol(text, nullptr, 10) : 0;
}

}  // namespace

EditorSize EditorSizeFor(int32_t workW, int32_t workH, const char* scaleEnv, const char* widthEnv,
                         const char* heightEnv)
{
    // A 1366 x 768 work area gives min(1326 / 1180, 678 / 700), about 0.969, and so a window of
    // 1143 x 678.
    double s = std::min((workW - 40) / kDesignWidth, (workH - 90) / kDesignHeight);
    s = std::min(s, 1.0);
    s = std::max(s, 0.75);
    if (scaleEnv) {
        const double v = ReadNumber(scaleEnv);
        // An accepted override replaces the scale after the clamp, so it may lie outside 0.75 to
        // 1.
        if (v > 0.3 && v < 3.0)
            s = v;
    }
    EditorSize size{static_cast<int32_t>(kDesignWidth * s + 0.5), static_cast<int32_t>(kDesignHeight * s + 0.5)};
    if (widthEnv) {
        const long v = ReadInt(widthEnv);
        if (v >= 400 && v <= INT32_MAX)
            size.width = static_cast<int32_t>(v);
    }
    if (heightEnv) {
        const long v = ReadInt(heightEnv);
        if (v >= 300 && v <= INT32_MAX)
            size.height = static_cast<int32_t>(v);
    }
    return size;
}

EditorSize MinimumEditorSize(EditorSize opened)
{
    // At scale 0.75 the window opens at 885 x 525, and that becomes the minimum.
    return {std::min(kMinEditorWidth, opened.width), std::min(kMinEditorHeight, opened.height)};
}

DesignMapping MappingForView(double left, double top, double w, double h)
{
    DesignMapping m;
    // Smaller views keep the default scale of 1, so ViewToDesign never divides by zero.
    if (w >= 2 && h >= 2) {
        m.scale = std::min(h / kDesignHeight, w / kDesignWidth);
        m.offsetX = left + (w - kDesignWidth * m.scale) / 2;
        m.offsetY = top + (h - kDesignHeight * m.scale) / 2;
    }
    return m;
}

}  // namespace qelmar
