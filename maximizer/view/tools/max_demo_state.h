// A stand-in controller and a typical running state for offscreen renders of the view.
#pragma once

#include "maximizer/view/max_view_model.h"

#include <memory>

namespace qelmar {

class DemoPort : public ParamPort {
public:
    DemoPort();
    double normalized[kMaxParamCount];

    double getParamNormalized(uint32_t id) override { return id < kMaxParamCount ? normalized[id] : 0; }
    void setParamNormalized(uint32_t id, double v) override
    {
        if (id < kMaxParamCount)
            normalized[id] = v;
    }
    void performEdit(uint32_t, double) override {}
    void beginEdit(uint32_t) override {}
    void endEdit(uint32_t) override {}
};

// Feeds the logic 220 ticks of programme-like meter readings through the port,
// with a user preset list of a few rows.
void RunDemoTicks(MaxViewLogic& logic, DemoPort& port);

}  // namespace qelmar
