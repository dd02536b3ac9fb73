#pragma once

#include "compressor/comp_meters.h"
#include "framework/plugin/effect_base.h"

namespace qelmar::compressor {

// The compressor's edit controller: its twelve parameters, the processor's state and
// the meter blocks the processor sends.
class CompController : public ControllerBase {
public:
    static Steinberg::FUnknown* createInstance(void*);

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    // For the view: the last received block; false (out untouched) before the first one.
    bool readMeters(CompMeterBlock& out) const { return meters_.read(out); }

private:
    CompMeterCache meters_;

protected:
    Steinberg::IPlugView* createEditor() override;
};

}  // namespace qelmar::compressor
