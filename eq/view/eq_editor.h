// The equalizer's editor: the shared shell with EqView in its frame.
#pragma once

#include "framework/ui/editor_shell.h"

namespace qelmar::eq {

class EqController;

class EqEditor : public EditorShell {
public:
    explicit EqEditor(EqController* controller);

protected:
    DesignView* createPluginView(const VSTGUI::CRect& rect) override;
    void prepareView(DesignView* view) override;

private:
    EqController* eq;
};

}  // namespace qelmar::eq
