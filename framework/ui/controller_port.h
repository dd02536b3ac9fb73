// A ParamPort on an SDK edit controller. ParamPort is a virtual base, so a view's own
// extension of ParamPort can be implemented on top of this adapter.
#pragma once

#include "framework/ui/param_port.h"

#include "public.sdk/source/vst/vsteditcontroller.h"

namespace qelmar {

class ControllerPort : public virtual ParamPort {
public:
    explicit ControllerPort(Steinberg::Vst::EditController* c) : c(c) {}
    double getParamNormalized(uint32_t id) override { return c->getParamNormalized(id); }
    void setParamNormalized(uint32_t id, double v) override { c->setParamNormalized(id, v); }
    void performEdit(uint32_t id, double v) override { c->performEdit(id, v); }
    void beginEdit(uint32_t id) override { c->beginEdit(id); }
    void endEdit(uint32_t id) override { c->endEdit(id); }

protected:
    Steinberg::Vst::EditController* c;
};

}  // namespace qelmar
