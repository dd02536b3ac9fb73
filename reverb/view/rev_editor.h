// The reverb's editor: the shared shell with RevView in its frame.
#pragma once

#include "editor_shell.h"

namespace qelmar {

class RevEditor : public EditorShell {
public:
    explicit RevEditor(Steinberg::Vst::EditController* controller);

protected:
    DesignView* createPluginView(const VSTGUI::CRect& rect) override;
    void prepareView(DesignView* view) override;
};

}  // namespace qelmar
