// The reverb's full-window VSTGUI view.
#pragma once

#include "interactive_view.h"
#include "rev_view_model.h"

#include <memory>

namespace qelmar {

class RevView : public InteractiveView {
public:
    RevView(const VSTGUI::CRect& size, std::unique_ptr<ParamPort> port);

    RevViewLogic& logic() { return viewLogic; }

protected:
    void paint(cui::Canvas& canvas) override;
    bool tick() override { return viewLogic.onTimer(); }
    void closeEdits() override { viewLogic.closeEdits(); }
    ViewEventResult mouseDown(double x, double y, uint32_t clicks) override { return viewLogic.mouseDown(x, y, clicks); }
    ViewEventResult mouseMove(double x, double y, bool fine) override { return viewLogic.mouseMove(x, y, fine); }
    ViewEventResult mouseUp() override { return viewLogic.mouseUp(); }
    ViewEventResult wheel(double x, double y, double dy) override { return viewLogic.wheel(x, y, dy); }
    ViewEventResult key(ViewKey k, uint32_t character) override { return viewLogic.key(k, character); }

private:
    std::unique_ptr<ParamPort> port;  // before viewLogic, which points at it
    RevViewLogic viewLogic;
};

}  // namespace qelmar
