#pragma once

#include "effect_base.h"

namespace qelmar {

class EqController : public ControllerBase {
public:
    static Steinberg::FUnknown* createInstance(void*);
};

}  // namespace qelmar
