/*
 * Builds rounded rectangles, knob arcs and shortened text from the basic Canvas calls, so a Canvas
 * implementation needs no support for them. Shapes are broken into rectangles, lines or one
 * polyline in the caller's coordinates. Text fitting draws nothing and measures through a callback
 * the caller supplies.
 */
#include "framework/ui/canvas.h"

#include "framework/dsp_math.h"
#include "framework/text/arabic_text.h"

#include <algorithm>
#include <cmath>

namespace qelmar::cui {

void FillRoundRect(Canvas& canvas, double x, double y, double w, double h, double radius, const Color& c)
{
    if (w <= 0 || h <= 0)
        return;
    // Limiting the radius to half of each side keeps opposite corners from crossing.
    const double r = std::min({w / 2, h / 2, std::max(0.0, radius)});
    if (r < 0.5) {
        canvas.fillRect(x, y, w, h, c);
        return;
    }
    if (w - 2 * r > 0.5)
        canvas.fillRect(x + r, y, w - 2 * r, h, c);
    if (h - 2 * r > 0.5)
        canvas.fillRect(x, y + r, w, h - 2 * r, c);
    const int n = static_cast<int>(std::ceil(r));
    for (int v = 0; v < n; ++v) {
        // Samples the circle at the middle of each one-unit row; d is the inset from the side.
        // With r = 4, the first row has dy = 3.5 and d of about 2.06, the fourth dy = 0.5 and d of
        // about 0.03. Each row is mirrored at the bottom.
        const double dy = r - (v + 0.5);
        const double d = r - std::sqrt(std::max(0.0, r * r - dy * dy));
        canvas.fillRect(x + d, y + v, w - 2 * d, 1, c);
        canvas.fillRect(x + d, y + h - v - 1, w - 2 * d, 1, c);
    }
}

void StrokeRoundRect(Canvas& canvas, double x, double y, double w, double h, double radius, const Color& c,
                     double lineWidth)
{
    const double r = std::min(w / 2, std::min(h / 2, std::max(0.0, radius)));
    canvas.line(x + r, y, x + w - r, y, c, lineWidth);
    canvas.line(x + r, y + h, x + w - r, y + h, c, lineWidth);
    canvas.line(x, y + r, x, y + h - r, c, lineWidth);
    canvas.line(x + w, y + r, x + w, y + h - r, c, lineWidth);
    if (r < 0.5)
        return;
    // Corner centres, with signs that turn one quarter circle towards each corner.
    const struct {
        double cx, cy, sx, sy;
    } corners[4] = {
        {x + r, y + r, -1, -1},
        {x + w - r, y + r, +1, -1},
        {x + w - r, y + h - r, +1, +1},
        {x + r, y + h - r, -1, +1},
    };
    for (const auto& k : corners)
        for (int i = 1; i <= 8; ++i) {
            // Eight steps of pi/16 make a quarter turn, and neighbouring segments share end
            // points.
            const double a0 = (i - 1) * kPi / 16, a1 = i * kPi / 16;
            canvas.line(k.cx + k.sx * r * std::cos(a0), k.cy + k.sy * r * std::sin(a0), k.cx + k.sx * r * std::cos(a1),
                        k.cy + k.sy * r * std::sin(a1), c, lineWidth);
        }
}

void StrokeKnobArc(Canvas& canvas, double cx, double cy, double r, double a0, double a1, int steps, AngleUnit unit,
                   const Color& c, double lineWidth)
{
    // Also keeps the division by steps below from dividing by zero.
    if (steps < 1)
        return;
    std::vector<Point> points(static_cast<size_t>(steps) + 1);
    for (int i = 0; i <= steps; ++i) {
        double a = a0 + i * (a1 - a0) / steps;
        if (unit == AngleUnit::Degrees)
            a = a * kPi / 180;
        points[static_cast<size_t>(i)] = Point{cx + r * std::cos(a), cy + r * std::sin(a)};
    }
    canvas.polyline(points, c, lineWidth);
}

std::string FitTextToWidth(const std::string& shaped, double w, const std::function<double(const std::string&)>& width)
{
    // Written as a negation so that a NaN width also returns the text unchanged.
    if (!(w > 0) || width(shaped) <= w)
        return shaped;
    std::vector<uint32_t> cps = DecodeUtf8(shaped);
    // Drops one whole code point per pass, so no UTF-8 sequence is split, and measures with the
    // dots included. Once nothing is left, "..." is returned even if it is too wide.
    while (true) {
        if (!cps.empty())
            cps.pop_back();
        std::string candidate;
        for (uint32_t cp : cps)
            AppendUtf8(candidate, cp);
        candidate += "...";
        if (width(candidate) <= w || cps.empty())
            return candidate;
    }
}

}  // namespace qelmar::cui
