// The equalizer's drawing interface: the framework's operations (text in visual right-to-left
// order, Arabic drawn glyph by glyph) and rounded rectangles, a vertical gradient and arcs.
#pragma once

#include "framework/ui/canvas.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelmar::ui {

using cui::Color;
using cui::Point;

class Canvas {
public:
    virtual ~Canvas() = default;
    virtual void fillRect(double x, double y, double w, double h, const Color& c) = 0;
    virtual void strokeRect(double x, double y, double w, double h, const Color& c, double lineWidth) = 0;
    virtual void line(double x1, double y1, double x2, double y2, const Color& c, double lineWidth) = 0;
    virtual void polyline(const std::vector<Point>& points, const Color& c, double lineWidth) = 0;
    virtual void fillCircle(double cx, double cy, double r, const Color& c) = 0;
    virtual void strokeCircle(double cx, double cy, double r, const Color& c, double lineWidth) = 0;
    virtual void logo(double x, double y, double w, double h) = 0;
    virtual void text(const std::string& utf8, double x, double y, double w, double h, int32_t align, double size,
                      bool bold, const Color& c) = 0;
    virtual void fillRoundRect(double x, double y, double w, double h, double radius, const Color& c) = 0;
    virtual void strokeRoundRect(double x, double y, double w, double h, double radius, const Color& c,
                                 double lineWidth) = 0;
    virtual void fillVerticalGradient(double x, double y, double w, double h, const Color& top,
                                      const Color& bottom) = 0;
    virtual void strokeArc(double cx, double cy, double r, double startDeg, double endDeg, const Color& c,
                           double lineWidth) = 0;
};

// Space, % ( ) + , - . / : ; [ ] |: they take the direction of the run they follow.
bool IsRtlNeutral(uint32_t cp);
// U+0600..06FF, U+FB50..FDFF, U+FE70..FEFF.
bool IsArabicCodePoint(uint32_t cp);
// Logical UTF-8 to visual (left-to-right drawing) order: runs emitted last to first, Arabic runs reversed.
std::string ReorderRtl(const std::string& utf8);

// Where one line of text goes, for a given measure of UTF-8 strings.
struct TextLayout {
    struct Glyph {
        std::string utf8;
        double x;
    };
    std::string shown;          // visual order, after shaping and any cut
    bool glyphByGlyph = false;  // contains Arabic: drawn as `glyphs`, each left-aligned at its x
    std::vector<Glyph> glyphs;
};

using TextMeasure = std::function<double(const std::string&)>;

// Shapes, cuts to w with "..." at the logical end (w <= 0: no cut), reorders and places the glyphs.
TextLayout LayoutText(const std::string& utf8, double x, double w, int32_t align, const TextMeasure& measure);

// The operations built from the basic ones, as every implementation draws them.
void FillRoundRectParts(Canvas& canvas, double x, double y, double w, double h, double radius, const Color& c);
void StrokeRoundRectParts(Canvas& canvas, double x, double y, double w, double h, double radius, const Color& c,
                          double lineWidth);
void FillVerticalGradientStrips(Canvas& canvas, double x, double y, double w, double h, const Color& top,
                                const Color& bottom);
// The points of an arc: n + 2 of them, n = int(|span| / 1.5), at least 10 segments.
std::vector<Point> ArcPoints(double cx, double cy, double r, double startDeg, double endDeg);

}  // namespace qelmar::ui
