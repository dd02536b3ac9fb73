// A stand-in controller for offscreen renders: one array of normalized values that edits write into.
#pragma once

#include "framework/ui/param_port.h"

#include <cstddef>
#include <cstdint>

namespace qelmar {

// Port is ParamPort or an interface derived from it (whose own methods the user adds).
template <size_t Count, class Port = ParamPort>
class ArrayParamPort : public Port {
public:
    double normalized[Count] = {};

    double getParamNormalized(uint32_t id) override { return id < Count ? normalized[id] : 0; }
    void setParamNormalized(uint32_t id, double v) override
    {
        if (id < Count)
            normalized[id] = v;
    }
    void performEdit(uint32_t, double) override {}
    void beginEdit(uint32_t) override {}
    void endEdit(uint32_t) override {}
};

}  // namespace qelmar
