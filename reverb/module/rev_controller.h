/*
 * Declares the reverb's edit controller, which the host creates through createInstance and
 * initializes before other use. Parameter values reach it one at a time through setParamNormalized
 * or as a whole from the processor's saved state through setComponentState. It also answers the
 * host's question of which parameter stands for a MIDI controller, and the learn target travels to
 * the processor as a message.
 */
#pragma once

#include "framework/plugin/effect_base.h"

#include "pluginterfaces/vst/ivstmidicontrollers.h"

namespace qelmar::reverb {

class RevController : public ControllerBase, public Steinberg::Vst::IMidiMapping {
public:
    static Steinberg::FUnknown* createInstance(void*);

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setParamNormalized(Steinberg::Vst::ParamID id,
                                                     Steinberg::Vst::ParamValue value) SMTG_OVERRIDE;

    // Every controller of every channel of the event bus maps to its own parameter, which the
    // processor reads as that controller's events.
    Steinberg::tresult PLUGIN_API getMidiControllerAssignment(Steinberg::int32 busIndex, Steinberg::int16 channel,
                                                              Steinberg::Vst::CtrlNumber midiControllerNumber,
                                                              Steinberg::Vst::ParamID& id) SMTG_OVERRIDE;

    // IMidiMapping has to be listed here, or a host's interface query would not find it. The
    // reference counting forwards to ControllerBase because both bases bring in FUnknown's
    // methods.
    OBJ_METHODS(RevController, ControllerBase)
    DEFINE_INTERFACES
    DEF_INTERFACE(Steinberg::Vst::IMidiMapping)
    END_DEFINE_INTERFACES(ControllerBase)
    REFCOUNT_METHODS(ControllerBase)

protected:
    Steinberg::IPlugView* createEditor() override;

private:
    void sendLearnTarget(Steinberg::Vst::ParamValue value);
};

}  // namespace qelmar::reverb
