// A design-space view with a repaint timer whose mouse, wheel and keyboard events go to
// interaction logic in design units.
#pragma once

#include "framework/ui/design_view.h"
#include "framework/ui/view_events.h"

#include "vstgui/lib/cvstguitimer.h"

#include <chrono>
#include <cstdint>

namespace qelmar {

class InteractiveView : public DesignView {
public:
    InteractiveView(const VSTGUI::CRect& size, const VSTGUI::CColor& background, uint32_t timerMs);
    ~InteractiveView() override;

    void draw(VSTGUI::CDrawContext* context) override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;
    void onMouseDownEvent(VSTGUI::MouseDownEvent& event) override;
    void onMouseMoveEvent(VSTGUI::MouseMoveEvent& event) override;
    void onMouseUpEvent(VSTGUI::MouseUpEvent& event) override;
    void onMouseCancelEvent(VSTGUI::MouseCancelEvent& event) override;
    void onMouseWheelEvent(VSTGUI::MouseWheelEvent& event) override;
    void onKeyboardEvent(VSTGUI::KeyboardEvent& event) override;

    // One timer tick: refresh the model, then repaint when anything the painters read changed.
    void onTimer();

protected:
    // Refreshes the model; true when a painted value changed.
    virtual bool tick() = 0;
    // Ends every edit gesture the view holds open; called when the view leaves its frame.
    virtual void closeEdits() = 0;
    virtual ViewEventResult mouseDown(double x, double y, uint32_t clickCount) = 0;
    virtual ViewEventResult mouseMove(double x, double y, bool fine) = 0;
    virtual ViewEventResult mouseUp() = 0;
    virtual ViewEventResult wheel(double x, double y, double dy) = 0;
    virtual ViewEventResult key(ViewKey key, uint32_t character) = 0;

private:
    void finish(VSTGUI::Event& event, const ViewEventResult& result);

    uint32_t timerMs;
    VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> timer;
    // A tick repaints only once the time since the last paint is at least that paint's
    // duration, so a slow renderer cannot keep the message queue busy forever.
    std::chrono::steady_clock::time_point paintEnd{};
    std::chrono::steady_clock::duration paintTime{};
    bool changed = false;  // a tick saw a change that is not painted yet
};

}  // namespace qelmar
