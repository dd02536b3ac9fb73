// A stand-in controller and a typical running state for offscreen renders of the view.
#pragma once

#include "framework/ui/tools/demo_port.h"
#include "maximizer/view/max_view_logic.h"

#include <memory>

namespace qelmar::maximizer {

class DemoPort : public ArrayParamPort<kMaxParamCount> {
public:
    DemoPort();
};

// Feeds the logic 220 ticks of programme-like meter readings through the port,
// with a user preset list of a few rows.
void RunDemoTicks(MaxViewLogic& logic, DemoPort& port);

}  // namespace qelmar::maximizer
