#include "vstgui_canvas.h"

#include "arabic_text.h"
#include "logo.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cfont.h"

namespace qelmar::cui {
namespace {

using namespace VSTGUI;

CColor ToColor(const Color& c)
{
    return CColor(ColorByte(c.r), ColorByte(c.g), ColorByte(c.b), ColorByte(c.a));
}

class VstguiCanvas final : public Canvas {
public:
    explicit VstguiCanvas(CDrawContext& context) : ctx(&context) {}

    void fillRect(double x, double y, double w, double h, const Color& c) override
    {
        ctx->setFillColor(ToColor(c));
        ctx->drawRect(CRect(x, y, x + w, y + h), kDrawFilled);
    }

    void strokeRect(double x, double y, double w, double h, const Color& c, double lineWidth) override
    {
        ctx->setFrameColor(ToColor(c));
        ctx->setLineWidth(lineWidth);
        ctx->drawRect(CRect(x + 0.5, y + 0.5, x + w - 0.5, y + h - 0.5), kDrawStroked);
    }

    void line(double x1, double y1, double x2, double y2, const Color& c, double lineWidth) override
    {
        ctx->setFrameColor(ToColor(c));
        ctx->setLineWidth(lineWidth);
        ctx->drawLine(CPoint(x1, y1), CPoint(x2, y2));
    }

    void polyline(const std::vector<Point>& points, const Color& c, double lineWidth) override
    {
        ctx->setFrameColor(ToColor(c));
        ctx->setLineWidth(lineWidth);
        for (size_t i = 1; i < points.size(); ++i)
            ctx->drawLine(CPoint(points[i - 1].x, points[i - 1].y), CPoint(points[i].x, points[i].y));
    }

    void fillCircle(double cx, double cy, double r, const Color& c) override
    {
        ctx->setFillColor(ToColor(c));
        ctx->drawEllipse(CRect(cx - r, cy - r, cx + r, cy + r), kDrawFilled);
    }

    void strokeCircle(double cx, double cy, double r, const Color& c, double lineWidth) override
    {
        ctx->setFrameColor(ToColor(c));
        ctx->setLineWidth(lineWidth);
        ctx->drawEllipse(CRect(cx - r, cy - r, cx + r, cy + r), kDrawStroked);
    }

    void logo(double x, double y, double w, double h) override
    {
        LoadLogo(EmbeddedLogo(), EmbeddedLogoSize(), w, h, kLogoWidth, kLogoHeight);
        const LogoState& logo = ModuleLogo();
        if (logo.bitmap) {
            const double dx = x + (w - logo.width) / 2, dy = y + (h - logo.height) / 2;
            ctx->drawBitmap(logo.bitmap, CRect(dx, dy, dx + logo.width, dy + logo.height), CPoint(0, 0), 1.0f);
            return;
        }
        text("QELMAR", x, y, w, h, kAlignCenter, 20, true, Color{212, 175, 55, 255});
    }

    void text(const std::string& utf8, double x, double y, double w, double h, int32_t align, double size, bool bold,
              const Color& c) override
    {
        auto font = makeOwned<CFontDesc>("Segoe UI", size * 0.82, bold ? kBoldFace : kNormalFace);
        ctx->setFont(font);
        ctx->setFontColor(ToColor(c));
        const std::string shaped = ShapeArabic(utf8);
        const std::string shown =
            FitTextToWidth(shaped, w, [this](const std::string& s) { return ctx->getStringWidth(s.c_str()); });
        const CHoriTxtAlign hAlign = align == kAlignLeft ? kLeftText : align == kAlignRight ? kRightText : kCenterText;
        ctx->drawString(shown.c_str(), CRect(x, y, x + w, y + h), hAlign, true);
    }

private:
    CDrawContext* ctx;
};

}  // namespace

void PaintOn(CDrawContext& context, const std::function<void(Canvas&)>& painter)
{
    VstguiCanvas canvas(context);
    painter(canvas);
}

}  // namespace qelmar::cui
