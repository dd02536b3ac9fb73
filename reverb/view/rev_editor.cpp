#include "rev_editor.h"

#include "rev_view.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

#ifdef _WIN32
#include <objbase.h>
#endif

namespace qelmar {
namespace {

class ControllerPort : public RevParamPort {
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

RevEditor::RevEditor(Steinberg::Vst::EditController* controller)
: EditorShell(controller, VSTGUI::CColor(10, 10, 11, 255))
{
}

DesignView* RevEditor::createPluginView(const VSTGUI::CRect& rect)
{
#ifdef _WIN32
    (void)CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);  // the result does not matter
#endif
    return new RevView(rect, std::make_unique<ControllerPort>(controller));
}

void RevEditor::prepareView(DesignView* view)
{
    RevViewLogic& logic = static_cast<RevView*>(view)->logic();
    logic.buildPresets();
    logic.pullFromController();
    logic.applyUserDefault();
}

}  // namespace qelmar
