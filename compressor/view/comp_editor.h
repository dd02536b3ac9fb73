// The compressor's editor: the shared shell with the compressor's view.
#pragma once

#include "framework/ui/editor_shell.h"

namespace qelmar::compressor {

class CompController;

class CompEditor : public EditorShell {
public:
    explicit CompEditor(CompController* controller);

protected:
    DesignView* createPluginView(const VSTGUI::CRect& rect) override;
    // Presets with the compressor's keys and factory presets, then the current values.
    void prepareView(DesignView* view) override;

private:
    CompController* compController;
};

}  // namespace qelmar::compressor
