#include "comp_editor.h"

#include "comp_controller.h"
#include "comp_view.h"

#include <memory>

namespace qelmar {
namespace {

// The view's calls onto the controller.
class ControllerHost final : public CompEditHost {
public:
    explicit ControllerHost(CompController* controller) : controller(controller) {}

    double getParamNormalized(uint32_t id) override { return controller->getParamNormalized(id); }
    void setParamNormalized(uint32_t id, double value) override { controller->setParamNormalized(id, value); }
    void beginEdit(uint32_t id) override { controller->beginEdit(id); }
    void performEdit(uint32_t id, double value) override { controller->performEdit(id, value); }
    void endEdit(uint32_t id) override { controller->endEdit(id); }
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
{
}

DesignView* CompEditor::createPluginView(const VSTGUI::CRect& rect)
{
    if (!compController)
        return nullptr;
    return CreateCompView(rect, std::make_shared<ControllerHost>(compController));
}

void CompEditor::prepareView(DesignView* view)
{
    if (CompViewLogic* logic = CompViewLogicOf(view)) {
        logic->buildPresets();
        logic->readModel();
    }
}

}  // namespace qelmar
