// The maximizer's editor: the shared shell with MaxView in its frame.
#pragma once

#include "framework/ui/editor_shell.h"

namespace qelmar::maximizer {

class MaxEditor : public EditorShell {
public:
    explicit MaxEditor(Steinberg::Vst::EditController* controller);

protected:
    DesignView* createPluginView(const VSTGUI::CRect& rect) override;
    void prepareView(DesignView* view) override;
};

}  // namespace qelmar::maximizer
