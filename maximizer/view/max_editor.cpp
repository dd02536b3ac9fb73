/*
 * Builds the maximizer's view for the shared editor shell and has it fill itself with presets and
 * controller values.
 */
#include "maximizer/view/max_editor.h"

#include "framework/ui/controller_port.h"
#include "maximizer/view/max_view.h"

namespace qelmar::maximizer {

MaxEditor::MaxEditor(Steinberg::Vst::EditController* controller)
    : EditorShell(controller, VSTGUI::CColor(10, 10, 11, 255))
{}

DesignView* MaxEditor::createPluginView(const VSTGUI::CRect& rect)
{
    return new MaxView(rect, std::make_unique<ControllerPort>(controller));
}

void MaxEditor::prepareView(DesignView* view)
{
    // The cast holds because createPluginView makes nothing but a MaxView.
    MaxViewLogic& logic = static_cast<MaxView*>(view)->logic();
    logic.buildPresets();
    logic.pullFromController();
}

}  // namespace qelmar::maximizer
