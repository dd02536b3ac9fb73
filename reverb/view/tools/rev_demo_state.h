// A stand-in controller with a typical running state for offscreen renders of the view.
#pragma once

#include "reverb/view/rev_view_model.h"

namespace qelmar {

class DemoPort : public ParamPort {
public:
    DemoPort();
    double normalized[kRevParamCount];

    double getParamNormalized(uint32_t id) override { return id < kRevParamCount ? normalized[id] : 0; }
    void setParamNormalized(uint32_t id, double v) override
    {
        if (id < kRevParamCount)
            normalized[id] = v;
    }
    void performEdit(uint32_t, double) override {}
    void beginEdit(uint32_t) override {}
    void endEdit(uint32_t) override {}

    void setPlain(int id, double plain) { normalized[id] = RevPlainToNormalized(id, plain); }
};

}  // namespace qelmar
