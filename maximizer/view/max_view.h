// The maximizer's full-window VSTGUI view.
#pragma once

#include "framework/ui/logic_view.h"
#include "maximizer/view/max_view_logic.h"

#include <memory>

namespace qelmar::maximizer {

class MaxView : public LogicView<MaxViewLogic, std::unique_ptr<ParamPort>> {
public:
    // The base receives the port as a unique_ptr, while MaxViewLogic keeps a plain pointer, so the
    // port must outlive the logic.
    MaxView(const VSTGUI::CRect& size, std::unique_ptr<ParamPort> port);

protected:
    void paint(cui::Canvas& canvas) override;
};

}  // namespace qelmar::maximizer
