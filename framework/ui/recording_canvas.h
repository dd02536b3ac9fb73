// A Canvas that records every call, for painter tests.
#pragma once

#include "framework/ui/canvas.h"
#include "framework/ui/ui_canvas.h"

#include <string>
#include <vector>

namespace qelmar::cui {

// One flat record serves all operations, so which fields carry meaning depends on op; the rest
// keep their zero or empty defaults. op itself has no default, so code that builds a DrawCall must
// set it, as rect() does.
struct DrawCall {
    enum Op {
        FillRect,
        StrokeRect,
        Line,
        Polyline,
        FillCircle,
        StrokeCircle,
        Logo,
        Text,
        FillRoundRect,
        StrokeRoundRect,
        FillVerticalGradient,
        StrokeArc
    } op;
    // rect; line end points as (x, y) -> (w, h); circle and arc centre (x, y), radius w
    double x = 0, y = 0, w = 0, h = 0;
    // Stays 0 for fills, gradients, the logo and text, which take no line width.
    double lineWidth = 0;
    Color color{0, 0, 0, 0};
    Color color2{0, 0, 0, 0};  // a gradient's bottom colour
    double radius = 0;         // rounded rectangles
    double startDeg = 0, endDeg = 0;
    // Filled for Polyline only, as a copy, so the record stays valid after the caller's vector is
    // gone.
    std::vector<Point> points;
    std::string text;
    int32_t align = 0;
    double size = 0;
    bool bold = false;
};

// Records the calls of both drawing interfaces; the equalizer's four extra operations are
// recorded as themselves.
class RecordingCanvas : public Canvas, public ui::Canvas {
public:
    // Grows in call order across both interfaces, so an index gives the position in the drawing
    // sequence. callsOf and findText return pointers into this vector: draw everything first and
    // query afterwards, because a later push_back may move the elements.
    std::vector<DrawCall> calls;

    void fillRect(double x, double y, double w, double h, const Color& c) override
    {
        calls.push_back(rect(DrawCall::FillRect, x, y, w, h, c, 0));
    }
    void strokeRect(double x, double y, double w, double h, const Color& c, double lw) override
    {
        calls.push_back(rect(DrawCall::StrokeRect, x, y, w, h, c, lw));
    }
    void line(double x1, double y1, double x2, double y2, const Color& c, double lw) override
    {
        // The end point goes into w and h unchanged, not as an extent: a line from (4, 0) to (36,
        // 0) is recorded with x 4 and w 36, not 32.
        calls.push_back(rect(DrawCall::Line, x1, y1, x2, y2, c, lw));
    }
    void polyline(const std::vector<Point>& pts, const Color& c, double lw) override
    {
        // The position and size stay 0; no bounding box is worked out from the points.
        DrawCall d = rect(DrawCall::Polyline, 0, 0, 0, 0, c, lw);
        d.points = pts;
        calls.push_back(d);
    }
    void fillCircle(double cx, double cy, double r, const Color& c) override
    {
        // The radius lands in w and h, while the radius field stays 0: a circle at (50, 40) with r
        // 10 gives x 50, y 40, w 10, h 10.
        calls.push_back(rect(DrawCall::FillCircle, cx, cy, r, r, c, 0));
    }
    void strokeCircle(double cx, double cy, double r, const Color& c, double lw) override
    {
        calls.push_back(rect(DrawCall::StrokeCircle, cx, cy, r, r, c, lw));
    }
    void logo(double x, double y, double w, double h) override
    {
        // The interface passes no colour for the logo, so a fully transparent one fills the field.
        calls.push_back(rect(DrawCall::Logo, x, y, w, h, Color{0, 0, 0, 0}, 0));
    }
    void text(const std::string& t, double x, double y, double w, double h, int32_t align, double size, bool bold,
              const Color& c) override
    {
        DrawCall d = rect(DrawCall::Text, x, y, w, h, c, 0);
        d.text = t;
        d.align = align;
        d.size = size;
        d.bold = bold;
        calls.push_back(d);
    }

    void fillRoundRect(double x, double y, double w, double h, double radius, const Color& c) override
    {
        DrawCall d = rect(DrawCall::FillRoundRect, x, y, w, h, c, 0);
        d.radius = radius;
        calls.push_back(d);
    }
    void strokeRoundRect(double x, double y, double w, double h, double radius, const Color& c, double lw) override
    {
        DrawCall d = rect(DrawCall::StrokeRoundRect, x, y, w, h, c, lw);
        d.radius = radius;
        calls.push_back(d);
    }
    void fillVerticalGradient(double x, double y, double w, double h, const Color& top, const Color& bottom) override
    {
        // The top colour takes the ordinary color field; only the bottom one needs color2.
        DrawCall d = rect(DrawCall::FillVerticalGradient, x, y, w, h, top, 0);
        d.color2 = bottom;
        calls.push_back(d);
    }
    void strokeArc(double cx, double cy, double r, double startDeg, double endDeg, const Color& c, double lw) override
    {
        // Angles are stored as passed, neither wrapped nor sorted, so a test sees exactly what the
        // painter asked for.
        DrawCall d = rect(DrawCall::StrokeArc, cx, cy, r, r, c, lw);
        d.startDeg = startDeg;
        d.endDeg = endDeg;
        calls.push_back(d);
    }

    size_t count(DrawCall::Op op) const
    {
        size_t n = 0;
        // Each comparison adds 1 or 0.
        for (const auto& c : calls)
            n += c.op == op;
        return n;
    }
    // The calls of one kind, in drawing order.
    std::vector<const DrawCall*> callsOf(DrawCall::Op op) const
    {
        std::vector<const DrawCall*> out;
        for (const auto& c : calls)
            if (c.op == op)
                out.push_back(&c);
        return out;
    }
    // The first text call drawing exactly utf8; null when there is none.
    const DrawCall* findText(const std::string& utf8) const
    {
        // Compares whole strings byte for byte, so a shortened or padded label does not match.
        for (const auto& c : calls)
            if (c.op == DrawCall::Text && c.text == utf8)
                return &c;
        return nullptr;
    }

private:
    // Common start of every record: the drawing methods add their extra fields to the returned
    // value before pushing it.
    static DrawCall rect(DrawCall::Op op, double x, double y, double w, double h, const Color& c, double lw)
    {
        DrawCall d;
        d.op = op;
        d.x = x;
        d.y = y;
        d.w = w;
        d.h = h;
        d.color = c;
        d.lineWidth = lw;
        return d;
    }
};

}  // namespace qelmar::cui
