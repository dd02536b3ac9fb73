// What the four editors share: window size rule, resizing, the frame and the common steps of open.
#pragma once

#include "framework/ui/design_space.h"
#include "framework/ui/design_view.h"

#include "public.sdk/source/vst/vstguieditor.h"

namespace qelmar {

// The size rule on this machine's work area (or screen) and the QELMAR_* variables.
void ComputeEditorSize(int32_t& width, int32_t& height);

class EditorShell : public Steinberg::Vst::VSTGUIEditor {
public:
    EditorShell(Steinberg::Vst::EditController* controller, const VSTGUI::CColor& frameColor);

    bool PLUGIN_API open(void* parent, const VSTGUI::PlatformType& platformType) override;
    void PLUGIN_API close() override;
    Steinberg::tresult PLUGIN_API canResize() override { return Steinberg::kResultTrue; }
    Steinberg::tresult PLUGIN_API onSize(Steinberg::ViewRect* newSize) override;
    Steinberg::tresult PLUGIN_API checkSizeConstraint(Steinberg::ViewRect* rect) override;

    // The smallest size this editor accepts (900 x 565, or the opened size when that is smaller).
    EditorSize minimumSize() const { return MinimumEditorSize(openedSize); }

protected:
    // The plug-in's view for the rectangle, or null to fail the open.
    virtual DesignView* createPluginView(const VSTGUI::CRect& rect) = 0;
    // After the logo was handed to the view and before it joins the frame.
    virtual void prepareView(DesignView* view) {}

    Steinberg::Vst::EditController* controller;

private:
    VSTGUI::CColor frameColor;
    EditorSize openedSize;
};

}  // namespace qelmar
