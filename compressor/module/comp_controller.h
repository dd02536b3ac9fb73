#pragma once

#include "effect_base.h"

namespace qelmar {

class CompController : public ControllerBase {
public:
    static Steinberg::FUnknown* createInstance(void*);
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;

protected:
    Steinberg::IPlugView* createEditor() override;
};

}  // namespace qelmar
