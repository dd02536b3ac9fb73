/*
 * Ties the compressor's controller to its drawn view: it creates the view with a port for calls
 * back to the controller, then loads presets and current values into it. Editor and port keep
 * plain pointers, so neither extends the controller's life.
 */
#include "compressor/view/comp_editor.h"

#include "compressor/module/comp_controller.h"
#include "compressor/view/comp_view.h"
#include "framework/ui/controller_port.h"

#include <memory>

namespace qelmar::compressor {
namespace {

// The view's calls onto the controller, with its meter block.
class CompControllerPort final : public ControllerPort, public CompParamPort {
public:
    // The pointer is kept here under its own type because readMeters is called on CompController.
    explicit CompControllerPort(CompController* controller) : ControllerPort(controller), controller(controller) {}
    bool readMeters(CompMeterBlock& out) override { return controller->readMeters(out); }

private:
    CompController* controller;
};

VSTGUI::CColor FrameColor()
{
    return VSTGUI::CColor(kCompFrameColor[0], kCompFrameColor[1], kCompFrameColor[2], kCompFrameColor[3]);
}

}  // namespace

CompEditor::CompEditor(CompController* controller) : EditorShell(controller, FrameColor()), compController(controller)
{}

DesignView* CompEditor::createPluginView(const VSTGUI::CRect& rect)
{
    if (!compController)
        return nullptr;
    return CreateCompView(rect, std::make_shared<CompControllerPort>(compController));
}

void CompEditor::prepareView(DesignView* view)
{
    // A view without compressor logic is left as it is.
    if (CompViewLogic* logic = CompViewLogicOf(view)) {
        logic->buildPresets();
        logic->readModel();
    }
}

}  // namespace qelmar::compressor
