// The reverb's editor: the shared shell with RevView in its frame.
#pragma once

#include "framework/ui/editor_shell.h"

namespace qelmar::reverb {

class RevEditor : public EditorShell {
public:
    explicit RevEditor(Steinberg::Vst::EditController* controller);

    bool PLUGIN_API open(void* parent, const VSTGUI::PlatformType& platformType) override;
    void PLUGIN_API close() override;

protected:
    DesignView* createPluginView(const VSTGUI::CRect& rect) override;
    void prepareView(DesignView* view) override;

private:
    bool comInitialized = false;  // this open's CoInitializeEx succeeded and awaits its CoUninitialize
};

}  // namespace qelmar::reverb
