// The equalizer's full-window VSTGUI view.
#pragma once

#include "eq_view_logic.h"
#include "interactive_view.h"

#include <memory>

namespace qelmar {

class EqView : public InteractiveView {
public:
    EqView(const VSTGUI::CRect& size, std::unique_ptr<EqPort> port);
    // Switches the audition off.
    ~EqView() override;

    EqViewLogic& logic() { return state; }

protected:
    bool paintVariant(ui::Canvas& canvas) override;
    bool tick() override { return state.onTimer(); }
    void closeEdits() override
    {
        state.closeEdits();
        state.dragging = false;
    }
    ViewEventResult mouseDown(double x, double y, uint32_t clicks) override { return state.mouseDown(x, y, clicks); }
    ViewEventResult mouseMove(double x, double y, bool fine) override { return state.mouseMove(x, y, fine); }
    ViewEventResult mouseUp() override { return state.mouseUp(); }
    ViewEventResult wheel(double x, double y, double dy) override { return state.wheel(x, y, dy); }
    ViewEventResult key(ViewKey k, uint32_t character) override { return state.key(k, character); }

private:
    std::unique_ptr<EqPort> port;  // before state, which points at it
    EqViewLogic state;
};

}  // namespace qelmar
