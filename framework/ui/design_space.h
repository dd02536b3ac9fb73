// The 1180 x 700 design space: editor window size rule and view mapping.
#pragma once

#include <cstdint>

namespace qelmar {

constexpr double kDesignWidth = 1180.0;
constexpr double kDesignHeight = 700.0;
constexpr int32_t kMinEditorWidth = 900;
constexpr int32_t kMinEditorHeight = 565;

struct EditorSize {
    int32_t width;
    int32_t height;
};

// Window size for a work area of workW x workH and the QELMAR_SCALE / QELMAR_W / QELMAR_H
// values (null when unset).
EditorSize EditorSizeFor(int32_t workW, int32_t workH, const char* scaleEnv, const char* widthEnv,
                         const char* heightEnv);

// The smallest size the editor accepts: 900 x 565, or less when the size rule itself opened
// it smaller (a small screen, QELMAR_SCALE, QELMAR_W / QELMAR_H).
EditorSize MinimumEditorSize(EditorSize opened);

// Design units to view pixels: scale, then the view position of the design origin.
struct DesignMapping {
    double scale = 1.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
};

DesignMapping MappingForView(double left, double top, double width, double height);

// A view position in design units.
inline void ViewToDesign(const DesignMapping& m, double x, double y, double& dx, double& dy)
{
    dx = (x - m.offsetX) / m.scale;
    dy = (y - m.offsetY) / m.scale;
}

}  // namespace qelmar
