/*
 * Turns text and compound shapes into steps a basic canvas can draw. Text goes from logical order
 * through shaping, an optional cut and ReorderRtl to visual order, and LayoutText then gives each
 * glyph an x if there is Arabic in the line. Rounded rectangles and gradients are broken into
 * simpler calls on the Canvas passed in, and ArcPoints gives the points of an arc. The functions
 * keep no state between calls.
 */
#include "framework/ui/ui_canvas.h"

#include "framework/dsp_math.h"
#include "framework/text/arabic_text.h"

#include <algorithm>
#include <cmath>

namespace qelmar::ui {

bool IsRtlNeutral(uint32_t cp)
{
    switch (cp) {
    case ' ':
    case '%':
    case '(':
    case ')':
    case '+':
    case ',':
    case '-':
    case '.':
    case '/':
    case ':':
    case ';':
    case '[':
    case ']':
    case '|':
        return true;
    default:
        return false;
    }
}

bool IsArabicCodePoint(uint32_t cp)
{
    return (cp >= 0x0600 && cp <= 0x06FF) || (cp >= 0xFB50 && cp <= 0xFDFF) || (cp >= 0xFE70 && cp <= 0xFEFF);
}

std::string ReorderRtl(const std::string& utf8)
{
    struct Run {
        bool arabic;
        std::vector<uint32_t> cps;
    };
    std::vector<Run> runs;
    for (uint32_t cp : DecodeUtf8(utf8)) {
        const bool arabic = IsArabicCodePoint(cp);
        // The first code point opens a run whatever it is; after that only a non-neutral of the
        // other kind does. A leading bracket therefore starts a non-Arabic run, while one after
        // Arabic letters stays with them.
        if (runs.empty() || (arabic != runs.back().arabic && !IsRtlNeutral(cp)))
            runs.push_back(Run{arabic, {}});
        runs.back().cps.push_back(cp);
    }
    std::string out;
    out.reserve(utf8.size());
    // Only Arabic runs are reversed inside; other runs keep their order, so 24 stays 24.
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        if (run->arabic)
            for (auto cp = run->cps.rbegin(); cp != run->cps.rend(); ++cp)
                AppendUtf8(out, *cp);
        else
            for (uint32_t cp : run->cps)
                AppendUtf8(out, cp);
    }
    return out;
}

namespace {

std::string Encode(const std::vector<uint32_t>& cps)
{
    std::string s;
    for (uint32_t cp : cps)
        AppendUtf8(s, cp);
    return s;
}

}  // namespace

TextLayout LayoutText(const std::string& utf8, double x, double w, int32_t align, const TextMeasure& measure)
{
    TextLayout out;
    out.shown = ReorderRtl(ShapeArabic(utf8));
    if (w > 0 && measure(out.shown) > w) {
        // Cut at the logical end (the visual left of Arabic), then shape the rest again so the
        // last letter takes its final form.
        std::vector<uint32_t> cps = DecodeUtf8(utf8);
        // Each turn drops a code point, and an empty list is accepted at any width, so the loop
        // ends with "..." at the latest. With one unit per letter, "Hello world" at width 8 stops
        // at 5 + 3.
        while (true) {
            if (!cps.empty())
                cps.pop_back();
            // The dots are neutral, so after Arabic they join its run and move to its left end;
            // after Latin they stay on the right.
            std::string candidate = ReorderRtl(ShapeArabic(Encode(cps)) + "...");
            if (cps.empty() || measure(candidate) <= w) {
                out.shown = std::move(candidate);
                break;
            }
        }
    }
    const std::vector<uint32_t> cps = DecodeUtf8(out.shown);
    out.glyphByGlyph = std::any_of(cps.begin(), cps.end(), IsArabicCodePoint);
    if (!out.glyphByGlyph)
        return out;
    out.glyphs.reserve(cps.size());
    std::vector<double> widths;
    widths.reserve(cps.size());
    double sum = 0;
    for (uint32_t cp : cps) {
        std::string g;
        AppendUtf8(g, cp);
        widths.push_back(measure(g));
        sum += widths.back();
        out.glyphs.push_back(TextLayout::Glyph{std::move(g), 0});
    }
    // The sum of the single glyph widths is used, not the width of the whole string, because the
    // glyphs are drawn one by one and a right-aligned line must end at x + w.
    double gx = align == cui::kAlignLeft ? x : align == cui::kAlignRight ? x + w - sum : x + (w - sum) / 2;
    for (size_t i = 0; i < out.glyphs.size(); ++i) {
        out.glyphs[i].x = gx;
        gx += widths[i];
    }
    return out;
}

void FillRoundRectParts(Canvas& canvas, double x, double y, double w, double h, double radius, const Color& c)
{
    // Written as a negation so that a NaN radius also gives the plain rectangle.
    if (!(radius > 0.5)) {
        canvas.fillRect(x, y, w, h, c);
        return;
    }
    // Half the shorter side is the limit; a larger r would give the bands below a negative size.
    const double r = std::min(std::min(w, h) / 2, radius);
    canvas.fillRect(x + r, y, w - 2 * r, h, c);
    canvas.fillRect(x, y + r, w, h - 2 * r, c);
    canvas.fillCircle(x + r, y + r, r, c);
    canvas.fillCircle(x + w - r, y + r, r, c);
    canvas.fillCircle(x + r, y + h - r, r, c);
    canvas.fillCircle(x + w - r, y + h - r, r, c);
}

void StrokeRoundRectParts(Canvas& canvas, double x, double y, double w, double h, double radius, const Color& c,
                          double lineWidth)
{
    if (!(radius > 0.5)) {
        canvas.strokeRect(x, y, w, h, c, lineWidth);
        return;
    }
    const double r = std::min(std::min(w, h) / 2, radius);
    canvas.line(x + r, y, x + w - r, y, c, lineWidth);
    canvas.line(x + r, y + h, x + w - r, y + h, c, lineWidth);
    canvas.line(x, y + r, x, y + h - r, c, lineWidth);
    canvas.line(x + w, y + r, x + w, y + h - r, c, lineWidth);
    // Degrees grow clockwise as y points down: 180 is left and 270 is up, so this arc is the top
    // left corner.
    canvas.strokeArc(x + r, y + r, r, 180, 270, c, lineWidth);
    canvas.strokeArc(x + w - r, y + r, r, 270, 360, c, lineWidth);
    canvas.strokeArc(x + w - r, y + h - r, r, 0, 90, c, lineWidth);
    canvas.strokeArc(x + r, y + h - r, r, 90, 180, c, lineWidth);
}

void FillVerticalGradientStrips(Canvas& canvas, double x, double y, double w, double h, const Color& top,
                                const Color& bottom)
{
    auto mix = [](int32_t a, int32_t b, double t) { return static_cast<int32_t>(a + (b - a) * t); };
    for (int k = 0; k < 64; ++k) {
        // The colour is taken at the middle of the strip, so the end colours are not quite
        // reached: from 0 to 128 the first strip gets 1 and the last 127.
        const double t = (k + 0.5) / 64;
        const Color c{mix(top.r, bottom.r, t), mix(top.g, bottom.g, t), mix(top.b, bottom.b, t),
                      mix(top.a, bottom.a, t)};
        // The extra 0.6 makes a strip overlap the next one, so no gap shows between them.
        canvas.fillRect(x, y + h * k / 64, w, h / 64 + 0.6, c);
    }
}

std::vector<Point> ArcPoints(double cx, double cy, double r, double startDeg, double endDeg)
{
    const double span = endDeg - startDeg;
    // a NaN or huge span must not size the point list
    const double steps = std::isfinite(span) ? std::min(std::fabs(span) / 1.5, 100000.0) : 0.0;
    // The cap of 100000 above keeps this conversion within the range of int.
    int n = static_cast<int>(steps);
    if (n < 10)
        n = 9;
    std::vector<Point> pts;
    pts.reserve(static_cast<size_t>(n) + 2);
    const double toRad = kPi / 180;
    // i runs to n + 1, so the last point lies at endDeg; a negative span walks the other way.
    for (int i = 0; i <= n + 1; ++i) {
        const double a = (startDeg + i * span / (n + 1)) * toRad;
        pts.push_back(Point{cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return pts;
}

}  // namespace qelmar::ui
