#pragma once

#include "effect_base.h"

namespace qelmar {

class RevController : public ControllerBase {
public:
    static Steinberg::FUnknown* createInstance(void*);
};

}  // namespace qelmar
