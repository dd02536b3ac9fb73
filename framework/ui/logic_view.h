// An interactive view that owns its port and hands every event to interaction logic built on it.
#pragma once

#include "framework/ui/interactive_view.h"

#include <cstdint>
#include <utility>

namespace qelmar {

// Logic is constructed from the port's raw pointer (PortHandle: unique_ptr or shared_ptr) and
// answers tick, closeEdits, mouseDown, mouseMove, mouseUp, wheel and key in design units.
template <class Logic, class PortHandle>
class LogicView : public InteractiveView {
public:
    LogicView(const VSTGUI::CRect& size, const VSTGUI::CColor& background, uint32_t timerMs, PortHandle port)
        : InteractiveView(size, background, timerMs), port(std::move(port)), viewLogic(this->port.get())
    {}

    Logic& logic() { return viewLogic; }

protected:
    bool tick() override { return viewLogic.tick(); }
    void closeEdits() override { viewLogic.closeEdits(); }
    ViewEventResult mouseDown(double x, double y, uint32_t clicks) override
    {
        return viewLogic.mouseDown(x, y, clicks);
    }
    ViewEventResult mouseMove(double x, double y, bool fine) override { return viewLogic.mouseMove(x, y, fine); }
    ViewEventResult mouseUp() override { return viewLogic.mouseUp(); }
    ViewEventResult wheel(double x, double y, double dy) override { return viewLogic.wheel(x, y, dy); }
    ViewEventResult key(ViewKey k, uint32_t character) override { return viewLogic.key(k, character); }

private:
    PortHandle port;  // before viewLogic, which points at it
    Logic viewLogic;
};

}  // namespace qelmar
