// Demo scenes of the equalizer's view for the offscreen renders and their pixel test.
#pragma once

#include "eq_painters.h"
#include "eq_view_model.h"

#include "design_view.h"

namespace qelmar {

enum EqDemoScene : int32_t {
    kEqDemoPlaying = 0,  // spectrum, a dynamic band, the pointer readout
    kEqDemoTyping = 1,   // band panel with dynamics rows and a value being typed
    kEqDemoMenu = 2,     // preset menu open, a new name being typed
    kEqDemoBypassed = 3,
    kEqDemoSceneCount = 4,
};

EqViewModel EqDemoModel(int32_t scene);
EqCommandState EqDemoCommands(int32_t scene);

// Paints a fixed model through the equalizer's painters.
class EqModelView : public DesignView {
public:
    EqModelView(const VSTGUI::CRect& size, const EqViewModel& model, const EqCommandState& commands);

protected:
    bool paintVariant(ui::Canvas& canvas) override;

private:
    EqViewModel model;
    EqCommandState commands;
};

}  // namespace qelmar
