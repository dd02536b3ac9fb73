// The equalizer's full-window VSTGUI view.
#pragma once

#include "eq/view/eq_view_logic.h"
#include "framework/ui/logic_view.h"

#include <memory>

namespace qelmar::eq {

class EqView : public LogicView<EqViewLogic, std::unique_ptr<EqPort>> {
public:
    EqView(const VSTGUI::CRect& size, std::unique_ptr<EqPort> port);
    // Switches the audition off.
    ~EqView() override;

protected:
    bool paintVariant(ui::Canvas& canvas) override;
    void closeEdits() override
    {
        LogicView::closeEdits();
        logic().dragging = false;
    }
};

}  // namespace qelmar::eq
