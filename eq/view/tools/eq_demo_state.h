// Demo scenes of the equalizer's view for the offscreen renders and their pixel test.
#pragma once

#include "eq/view/eq_painters.h"
#include "eq/view/eq_view_model.h"

#include "eq/view/eq_view.h"
#include "framework/ui/tools/demo_port.h"

#include <memory>

namespace qelmar::eq {

enum EqDemoScene : int32_t {
    kEqDemoPlaying = 0,  // spectrum, a dynamic band, the pointer readout
    kEqDemoTyping = 1,   // band panel with dynamics rows and a value being typed
    kEqDemoMenu = 2,     // preset menu open, a new name being typed
    kEqDemoBypassed = 3,
    kEqDemoSceneCount = 4,
};

EqViewModel EqDemoModel(int32_t scene);
EqCommandState EqDemoCommands(int32_t scene);

// A stand-in controller holding a model's values as normalized parameters and its meters.
class EqDemoPort : public ArrayParamPort<128, EqPort> {
public:
    explicit EqDemoPort(const EqViewModel& model);
    MeterBlock meters;
    bool metersValid;

    bool readMeters(MeterBlock& out) override
    {
        if (metersValid)
            out = meters;
        return metersValid;
    }
    void sendAudition(int32_t) override {}
    void sendEditorOpen(bool) override {}
};

// The equalizer's view showing a model: values and meters through the stand-in controller,
// selection, pointer, text entry, preset menu and undo state set on its logic.
VSTGUI::SharedPointer<EqView> MakeEqDemoView(const VSTGUI::CRect& size, const EqViewModel& model,
                                             const EqCommandState& commands);

}  // namespace qelmar::eq
