// A full-window VSTGUI view that paints and hit-tests in the 1180 x 700 design space.
#pragma once

#include "framework/ui/canvas.h"
#include "framework/ui/design_space.h"
#include "framework/ui/ui_canvas.h"

#include "vstgui/lib/cbitmap.h"
#include "vstgui/lib/ccolor.h"
#include "vstgui/lib/cview.h"

namespace qelmar {

// A painter's colour as VSTGUI's.
inline VSTGUI::CColor ToCColor(const cui::Color& c)
{
    return VSTGUI::CColor(cui::ColorByte(c.r), cui::ColorByte(c.g), cui::ColorByte(c.b), cui::ColorByte(c.a));
}

class DesignView : public VSTGUI::CView {
public:
    DesignView(const VSTGUI::CRect& size, const VSTGUI::CColor& background);

    void draw(VSTGUI::CDrawContext* context) override;
    void setViewSize(const VSTGUI::CRect& rect, bool invalid = true) override;
    bool attached(VSTGUI::CView* parent) override;

    const DesignMapping& mapping() const { return map; }
    // A view position in design units.
    VSTGUI::CPoint toDesign(const VSTGUI::CPoint& where) const;

    // The logo decoded by the editor's open (its presence tells the view a logo is available).
    void setLogoBitmap(VSTGUI::SharedPointer<VSTGUI::CBitmap> bitmap) { logoBitmap = std::move(bitmap); }
    bool hasLogo() const { return logoBitmap != nullptr; }

protected:
    // Paints in design units; the transform and the background are done.
    virtual void paint(cui::Canvas& canvas);
    // A view that paints through the equalizer's drawing interface overrides this and returns
    // true; paint() is then not called.
    virtual bool paintVariant(ui::Canvas& canvas);
    void updateMapping();

    VSTGUI::CColor background;
    VSTGUI::SharedPointer<VSTGUI::CBitmap> logoBitmap;

private:
    DesignMapping map;
};

// The editor's view until a plug-in has its own: the frame colour, the logo and the plug-in's name.
class PlainView : public DesignView {
public:
    PlainView(const VSTGUI::CRect& size, const VSTGUI::CColor& background, std::string title);

protected:
    void paint(cui::Canvas& canvas) override;

private:
    std::string title;
};

}  // namespace qelmar
