// Reading the pixels of a view drawn offscreen, by view pixel or by design point.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

namespace qelmar::test {

struct Rgb {
    int r, g, b;
};

// RGBA rows of a w x h view with the 1180 x 700 design space scaled into it and centred.
struct ViewPixels {
    ViewPixels(std::string rgba, int width, int height)
        : px(std::move(rgba)), w(width), h(height), scale(std::min(width / 1180.0, height / 700.0)),
          ox((width - 1180 * scale) / 2), oy((height - 700 * scale) / 2)
    {}

    std::string px;
    int w, h;
    double scale, ox, oy;

    Rgb raw(int x, int y) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(px.data()) + (static_cast<size_t>(y) * w + x) * 4;
        return {p[0], p[1], p[2]};
    }
    // The pixel under a design point.
    Rgb at(double x, double y) const
    {
        return raw(std::min(w - 1, static_cast<int>(ox + x * scale)),
                   std::min(h - 1, static_cast<int>(oy + y * scale)));
    }
};

// Summed channel distance below tolerance.
inline bool Near(const Rgb& a, const Rgb& b, int tolerance = 12)
{
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < tolerance;
}

}  // namespace qelmar::test
