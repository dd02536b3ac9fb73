// The maximizer's full-window VSTGUI view.
#pragma once

#include "interactive_view.h"
#include "max_view_model.h"

#include <memory>

namespace qelmar {

class MaxView : public InteractiveView {
public:
    MaxView(const VSTGUI::CRect& size, std::unique_ptr<ParamPort> port);

    MaxViewLogic& logic() { return state; }

protected:
    void paint(cui::Canvas& canvas) override;
    bool tick() override { return state.onTimer(); }
    void closeEdits() override { state.closeEdits(); }
    ViewEventResult mouseDown(double x, double y, uint32_t clicks) override { return state.mouseDown(x, y, clicks); }
    ViewEventResult mouseMove(double x, double y, bool fine) override { return state.mouseMove(x, y, fine); }
    ViewEventResult mouseUp() override { return state.mouseUp(); }
    ViewEventResult wheel(double x, double y, double dy) override { return state.wheel(x, y, dy); }
    ViewEventResult key(ViewKey k, uint32_t character) override { return state.key(k, character); }

private:
    std::unique_ptr<ParamPort> port;  // before state, which points at it
    MaxViewLogic state;
};

}  // namespace qelmar
