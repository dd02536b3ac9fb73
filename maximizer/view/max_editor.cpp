#include "max_editor.h"

#include "max_view.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

namespace qelmar {
namespace {

class ControllerPort : public MaxParamPort {
public:
    explicit ControllerPort(Steinberg::Vst::EditController* c) : c(c) {}
    double getParamNormalized(uint32_t id) override { return c->getParamNormalized(id); }
    void setParamNormalized(uint32_t id, double v) override { c->setParamNormalized(id, v); }
    void performEdit(uint32_t id, double v) override { c->performEdit(id, v); }
    void beginEdit(uint32_t id) override { c->beginEdit(id); }
    void endEdit(uint32_t id) override { c->endEdit(id); }

private:
    Steinberg::Vst::EditController* c;
};

}  // namespace

MaxEditor::MaxEditor(Steinberg::Vst::EditController* controller)
: EditorShell(controller, VSTGUI::CColor(10, 10, 11, 255))
{
}

DesignView* MaxEditor::createPluginView(const VSTGUI::CRect& rect)
{
    return new MaxView(rect, std::make_unique<ControllerPort>(controller));
}

void MaxEditor::prepareView(DesignView* view)
{
    MaxViewLogic& logic = static_cast<MaxView*>(view)->logic();
    logic.buildPresets();
    logic.pullFromController();
}

}  // namespace qelmar
