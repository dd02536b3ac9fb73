// A stand-in controller with a typical running state for offscreen renders of the view.
#pragma once

#include "framework/ui/tools/demo_port.h"
#include "reverb/view/rev_view_model.h"

namespace qelmar::reverb {

class DemoPort : public ArrayParamPort<kRevParamCount> {
public:
    DemoPort();

    void setPlain(int id, double plain) { normalized[id] = RevPlainToNormalized(id, plain); }
};

}  // namespace qelmar::reverb
