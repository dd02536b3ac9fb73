#pragma once

#include "effect_base.h"

namespace qelmar {

class CompController : public ControllerBase {
public:
    static Steinberg::FUnknown* createInstance(void*);
};

}  // namespace qelmar
