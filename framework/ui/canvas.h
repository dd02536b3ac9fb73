// The drawing interface every painter uses, in 1180 x 700 design units.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelmar::cui {

struct Color {
    int32_t r;
    int32_t g;
    int32_t b;
    int32_t a;
};

struct Point {
    double x;
    double y;
};

enum : int32_t { kAlignLeft = 0, kAlignCenter = 1, kAlignRight = 2 };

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
};

void FillRoundRect(Canvas& canvas, double x, double y, double w, double h, double radius, const Color& c);
void StrokeRoundRect(Canvas& canvas, double x, double y, double w, double h, double radius, const Color& c,
                     double lineWidth);

enum class AngleUnit { Radians, Degrees };

// A knob's arc: one polyline of steps + 1 evenly spaced points on the circle (cx, cy, r) from
// angle a0 to a1 (0 points right, angles grow clockwise on screen).
void StrokeKnobArc(Canvas& canvas, double cx, double cy, double r, double a0, double a1, int steps, AngleUnit unit,
                   const Color& c, double lineWidth);

// The byte of a colour component that is drawn (300 -> 44, -1 -> 255).
inline uint8_t ColorByte(int32_t v)
{
    return static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu);
}

// Shortens shaped text to width w with a trailing "..." (w <= 0: unchanged).
std::string FitTextToWidth(const std::string& shaped, double w, const std::function<double(const std::string&)>& width);

}  // namespace qelmar::cui
