// The reverb's editor: the shared shell with RevView in its frame.
#pragma once

#include "editor_shell.h"

namespace qelmar {

class RevUserDefaultGate;

class RevEditor : public EditorShell {
public:
    // The gate is the instance's (the controller's) and must outlive the editor; null never
    // applies the user default.
    RevEditor(Steinberg::Vst::EditController* controller, RevUserDefaultGate* userDefault);

    bool PLUGIN_API open(void* parent, const VSTGUI::PlatformType& platformType) override;
    void PLUGIN_API close() override;

protected:
    DesignView* createPluginView(const VSTGUI::CRect& rect) override;
    void prepareView(DesignView* view) override;

private:
    RevUserDefaultGate* userDefault;
    bool comInitialized = false;  // this open's CoInitializeEx succeeded and awaits its CoUninitialize
};

}  // namespace qelmar
