/*
 * Joins an EqView to its EqController through an adapter, so the view talks to the EqPort
 * interface. createPluginView builds the view with a port of its own, and prepareView then opens
 * that view's logic.
 */
#include "eq/view/eq_editor.h"

#include "eq/module/eq_controller.h"
#include "eq/view/eq_view.h"
#include "framework/ui/controller_port.h"
#include "framework/ui/palette.h"

#include <mutex>

namespace qelmar::eq {
namespace {

// The controller's parameters, its meter block, its audition and editor messages.
class EqControllerPort : public EqPort {
public:
    explicit EqControllerPort(EqController* c) : params(c), c(c) {}
    double getParamNormalized(uint32_t id) override { return params.getParamNormalized(id); }
    void setParamNormalized(uint32_t id, double v) override { params.setParamNormalized(id, v); }
    void performEdit(uint32_t id, double v) override { params.performEdit(id, v); }
    void beginEdit(uint32_t id) override { params.beginEdit(id); }
    void endEdit(uint32_t id) override { params.endEdit(id); }
    // Copies the block under the controller's meter lock, so a writer holding the same lock cannot
    // change it halfway. While meterFresh is false, out stays untouched; the flag is not cleared
    // here.
    bool readMeters(MeterBlock& out) override
    {
        std::lock_guard<std::mutex> lock(c->meterMutex);
        if (!c->meterFresh)
            return false;
        out = c->meterBlock;
        return true;
    }
    void sendAudition(int32_t band) override { c->sendAudition(band); }
    void sendEditorOpen(bool open) override { c->editorOpened(open); }

private:
    ControllerPort params;
    EqController* c;
};

}  // namespace

EqEditor::EqEditor(EqController* controller) : EditorShell(controller, ToCColor(palette::kBackground)), eq(controller)
{}

DesignView* EqEditor::createPluginView(const VSTGUI::CRect& rect)
{
    // The view takes ownership of the port, but the port only borrows the controller, which has to
    // outlive it.
    return new EqView(rect, std::make_unique<EqControllerPort>(eq));
}

void EqEditor::prepareView(DesignView* view)
{
    // The cast relies on the view being the EqView that createPluginView made.
    static_cast<EqView*>(view)->logic().open();
}

}  // namespace qelmar::eq
