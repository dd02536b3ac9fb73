/*
 * Declares the edit controller: createInstance makes it for the plug-in factory, initialize
 * registers its parameters, and setComponentState copies the processor's state into them.
 */
#pragma once

#include "framework/plugin/effect_base.h"

namespace qelmar::maximizer {

class MaxController : public ControllerBase {
public:
    static Steinberg::FUnknown* createInstance(void*);

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;

protected:
    Steinberg::IPlugView* createEditor() override;
};

}  // namespace qelmar::maximizer
