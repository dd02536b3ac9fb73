// The reverb's full-window VSTGUI view.
#pragma once

#include "framework/ui/logic_view.h"
#include "reverb/view/rev_view_logic.h"

#include <memory>

namespace qelmar::reverb {

// Adds only construction and painting to LogicView; RevViewLogic supplies the behaviour, and the
// port is handed over by unique_ptr.
class RevView : public LogicView<RevViewLogic, std::unique_ptr<ParamPort>> {
public:
    RevView(const VSTGUI::CRect& size, std::unique_ptr<ParamPort> port);

protected:
    void paint(cui::Canvas& canvas) override;
};

}  // namespace qelmar::reverb
