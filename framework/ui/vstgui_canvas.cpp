/*
 * Draws both canvas interfaces through a VSTGUI draw context. Free functions do the shapes and the
 * logo, one class template forwards to them for either interface, and two final classes add what
 * differs, chiefly text. Each PaintOn builds a canvas on the stack and hands it to the painter for
 * a single call. Colours, line widths and fonts are set on the shared context just before they are
 * used and are not restored, so no operation may count on what an earlier one left there.
 */
#include "framework/ui/vstgui_canvas.h"

#include "framework/text/arabic_text.h"
#include "framework/ui/design_view.h"
#include "framework/ui/logo.h"
#include "framework/ui/ui_canvas.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cfont.h"

#include <algorithm>

namespace qelmar::cui {
namespace {

using namespace VSTGUI;
using qelmar::ToCColor;

// The operations both drawing interfaces share.
void FillRectOn(CDrawContext* ctx, double x, double y, double w, double h, const Color& c)
{
    ctx->setFillColor(ToCColor(c));
    ctx->drawRect(CRect(x, y, x + w, y + h), kDrawFilled);
}

void StrokeRectOn(CDrawContext* ctx, double x, double y, double w, double h, const Color& c, double lineWidth)
{
    ctx->setFrameColor(ToCColor(c));
    ctx->setLineWidth(lineWidth);
    // Moves the path half a unit inwards so that a line of width 1 fills whole units inside the
    // rectangle: x = 10, w = 20 gives a path from 10.5 to 29.5, covering 10 to 30. The inset stays
    // 0.5 for other widths.
    ctx->drawRect(CRect(x + 0.5, y + 0.5, x + w - 0.5, y + h - 0.5), kDrawStroked);
}

void LineOn(CDrawContext* ctx, double x1, double y1, double x2, double y2, const Color& c, double lineWidth)
{
    ctx->setFrameColor(ToCColor(c));
    ctx->setLineWidth(lineWidth);
    ctx->drawLine(CPoint(x1, y1), CPoint(x2, y2));
}

void PolylineOn(CDrawContext* ctx, const std::vector<Point>& points, const Color& c, double lineWidth)
{
    ctx->setFrameColor(ToCColor(c));
    ctx->setLineWidth(lineWidth);
    // Starting at 1 pairs each point with the one before it, so an empty list or a single point
    // draws nothing.
    for (size_t i = 1; i < points.size(); ++i)
        ctx->drawLine(CPoint(points[i - 1].x, points[i - 1].y), CPoint(points[i].x, points[i].y));
}

void FillCircleOn(CDrawContext* ctx, double cx, double cy, double r, const Color& c)
{
    ctx->setFillColor(ToCColor(c));
    ctx->drawEllipse(CRect(cx - r, cy - r, cx + r, cy + r), kDrawFilled);
}

void StrokeCircleOn(CDrawContext* ctx, double cx, double cy, double r, const Color& c, double lineWidth)
{
    ctx->setFrameColor(ToCColor(c));
    ctx->setLineWidth(lineWidth);
    // No half-unit inset as in StrokeRectOn: the outline's path has exactly the radius r.
    ctx->drawEllipse(CRect(cx - r, cy - r, cx + r, cy + r), kDrawStroked);
}

// Draws the fitted logo; false when there is none.
bool LogoOn(CDrawContext* ctx, double x, double y, double w, double h)
{
    // Has to come before ModuleLogo is read, because the bitmap and its fitted size are taken from
    // there for this w and h.
    LoadLogo(EmbeddedLogo(), EmbeddedLogoSize(), w, h, kLogoWidth, kLogoHeight);
    const LogoState& logo = ModuleLogo();
    if (!logo.bitmap)
        return false;
    // Centres the logo in the box: with w = 200 and a logo 120 wide, dx is x + 40.
    const double dx = x + (w - logo.width) / 2, dy = y + (h - logo.height) / 2;
    ctx->drawBitmap(logo.bitmap, CRect(dx, dy, dx + logo.width, dy + logo.height), CPoint(0, 0), 1.0f);
    return true;
}

void SetFont(CDrawContext* ctx, double size, bool bold, const Color& c)
{
    // The drawn size is 0.82 of the requested one, so 20 becomes 16.4.
    auto font = makeOwned<CFontDesc>("Segoe UI", size * 0.82, bold ? kBoldFace : kNormalFace);
    ctx->setFont(font);
    ctx->setFontColor(ToCColor(c));
}

CHoriTxtAlign HorizontalAlign(int32_t align)
{
    // Any value other than left or right is centred.
    return align == kAlignLeft ? kLeftText : align == kAlignRight ? kRightText : kCenterText;
}

// The operations both interfaces share, on a VSTGUI draw context.
template <class Base>
class VstguiShapes : public Base {
public:
    // Keeps only the address, so the context must outlive the canvas.
    explicit VstguiShapes(CDrawContext& context) : ctx(&context) {}

    void fillRect(double x, double y, double w, double h, const Color& c) override { FillRectOn(ctx, x, y, w, h, c); }
    void strokeRect(double x, double y, double w, double h, const Color& c, double lineWidth) override
    {
        StrokeRectOn(ctx, x, y, w, h, c, lineWidth);
    }
    void line(double x1, double y1, double x2, double y2, const Color& c, double lineWidth) override
    {
        LineOn(ctx, x1, y1, x2, y2, c, lineWidth);
    }
    void polyline(const std::vector<Point>& points, const Color& c, double lineWidth) override
    {
        PolylineOn(ctx, points, c, lineWidth);
    }
    void fillCircle(double cx, double cy, double r, const Color& c) override { FillCircleOn(ctx, cx, cy, r, c); }
    void strokeCircle(double cx, double cy, double r, const Color& c, double lineWidth) override
    {
        StrokeCircleOn(ctx, cx, cy, r, c, lineWidth);
    }
    void logo(double x, double y, double w, double h) override
    {
        // The written name stands in when there is no bitmap. this-> is required because text
        // belongs to the dependent base; the call reaches the final class's version.
        if (!LogoOn(ctx, x, y, w, h))
            this->text("QELMAR", x, y, w, h, kAlignCenter, 20, true, Color{212, 175, 55, 255});
    }

protected:
    CDrawContext* ctx;
};

class VstguiCanvas final : public VstguiShapes<Canvas> {
public:
    using VstguiShapes::VstguiShapes;

    void text(const std::string& utf8, double x, double y, double w, double h, int32_t align, double size, bool bold,
              const Color& c) override
    {
        // The font comes first, since getStringWidth measures with the context's current font.
        SetFont(ctx, size, bold, c);
        // Shaping precedes fitting so that the measured string is the one drawn.
        const std::string shaped = ShapeArabic(utf8);
        const std::string shown =
            FitTextToWidth(shaped, w, [this](const std::string& s) { return ctx->getStringWidth(s.c_str()); });
        ctx->drawString(shown.c_str(), CRect(x, y, x + w, y + h), HorizontalAlign(align), true);
    }
};

// The equalizer's variant: text in visual order, Arabic glyph by glyph, and four more operations.
class VstguiUiCanvas final : public VstguiShapes<ui::Canvas> {
public:
    using VstguiShapes::VstguiShapes;

    void text(const std::string& utf8, double x, double y, double w, double h, int32_t align, double size, bool bold,
              const Color& c) override
    {
        // this variant clamps the text colour's components instead of taking their low byte
        auto clamp = [](int32_t v) { return std::clamp<int32_t>(v, 0, 255); };
        // A component of 300 becomes 255 here, where its low byte would be 44.
        SetFont(ctx, size, bold, Color{clamp(c.r), clamp(c.g), clamp(c.b), clamp(c.a)});
        const ui::TextLayout layout =
            ui::LayoutText(utf8, x, w, align, [this](const std::string& s) { return ctx->getStringWidth(s.c_str()); });
        if (!layout.glyphByGlyph) {
            ctx->drawString(layout.shown.c_str(), CRect(x, y, x + w, y + h), HorizontalAlign(align), true);
            return;
        }
        // Alignment went into LayoutText, so each glyph is drawn left-aligned from its own x; the
        // 400 only gives its box room.
        for (const auto& g : layout.glyphs)
            ctx->drawString(g.utf8.c_str(), CRect(g.x, y, g.x + 400, y + h), kLeftText, true);
    }

    void fillRoundRect(double x, double y, double w, double h, double radius, const Color& c) override
    {
        // Passing *this lets the helper build the shape from this canvas's own operations.
        ui::FillRoundRectParts(*this, x, y, w, h, radius, c);
    }
    void strokeRoundRect(double x, double y, double w, double h, double radius, const Color& c,
                         double lineWidth) override
    {
        ui::StrokeRoundRectParts(*this, x, y, w, h, radius, c, lineWidth);
    }
    void fillVerticalGradient(double x, double y, double w, double h, const Color& top, const Color& bottom) override
    {
        ui::FillVerticalGradientStrips(*this, x, y, w, h, top, bottom);
    }
    void strokeArc(double cx, double cy, double r, double startDeg, double endDeg, const Color& c,
                   double lineWidth) override
    {
        // The arc is drawn as straight segments between the computed points.
        polyline(ui::ArcPoints(cx, cy, r, startDeg, endDeg), c, lineWidth);
    }
};

}  // namespace

void PaintOn(CDrawContext& context, const std::function<void(Canvas&)>& painter)
{
    // The canvas ends with this call, so the painter must not keep the reference. An empty painter
    // throws std::bad_function_call.
    VstguiCanvas canvas(context);
    painter(canvas);
}

}  // namespace qelmar::cui

namespace qelmar::ui {

void PaintOn(VSTGUI::CDrawContext& context, const std::function<void(Canvas&)>& painter)
{
    // Canvas means ui::Canvas in this namespace, hence the other class. Its unnamed namespace is
    // still reachable through cui within this source file.
    cui::VstguiUiCanvas canvas(context);
    painter(canvas);
}

}  // namespace qelmar::ui
