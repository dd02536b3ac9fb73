/*
 * Keeps the mapping between view pixels and design units current, and uses it both for painting
 * and for turning positions back into design units. Whatever changes the view's size has to
 * refresh the mapping, or drawing and hit-testing would use old values.
 */
#include "framework/ui/design_view.h"

#include "framework/ui/vstgui_canvas.h"

#include "vstgui/lib/cdrawcontext.h"
#include "vstgui/lib/cgraphicstransform.h"

namespace qelmar {

using namespace VSTGUI;

DesignView::DesignView(const CRect& size, const CColor& background) : CView(size), background(background)
{
    updateMapping();
}

void DesignView::updateMapping()
{
    const CRect r = getViewSize();
    map = MappingForView(r.left, r.top, r.getWidth(), r.getHeight());
}

void DesignView::setViewSize(const CRect& rect, bool invalid)
{
    // The base call comes first because updateMapping reads the stored view size.
    CView::setViewSize(rect, invalid);
    updateMapping();
}

bool DesignView::attached(CView* parent)
{
    const bool ok = CView::attached(parent);
    updateMapping();
    return ok;
}

CPoint DesignView::toDesign(const CPoint& where) const
{
    double x = 0, y = 0;
    ViewToDesign(map, where.x, where.y, x, y);
    return CPoint(x, y);
}

void DesignView::draw(CDrawContext* context)
{
    context->setDrawMode(kAntiAliasing | kNonIntegralMode);
    context->setFillColor(background);
    // Filled in view coordinates before the transform, so the margins around the scaled design are
    // covered too.
    context->drawRect(getViewSize(), kDrawFilled);
    {
        CDrawContext::Transform t(*context, CGraphicsTransform(map.scale, 0, 0, map.scale, map.offsetX, map.offsetY));
        bool painted = false;
        // The variant is tried first, and paint runs on the same context only if it returns false.
        ui::PaintOn(*context, [this, &painted](ui::Canvas& c) { painted = paintVariant(c); });
        if (!painted)
            cui::PaintOn(*context, [this](cui::Canvas& c) { paint(c); });
    }
    setDirty(false);
}

void DesignView::paint(cui::Canvas&) {}

bool DesignView::paintVariant(ui::Canvas&)
{
    return false;
}

PlainView::PlainView(const CRect& size, const CColor& background, std::string title)
    : DesignView(size, background), title(std::move(title))
{}

void PlainView::paint(cui::Canvas& canvas)
{
    const cui::Color line{212, 175, 55, 255};
    // Logo, title and line are all centred on x = 590, half the design width.
    canvas.logo(490, 200, 200, 160);
    canvas.text(title, 290, 390, 600, 40, cui::kAlignCenter, 26, true, cui::Color{232, 226, 210, 255});
    canvas.line(440, 440, 740, 440, line, 1.5);
}

}  // namespace qelmar
