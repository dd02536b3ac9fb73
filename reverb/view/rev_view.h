// The reverb's full-window VSTGUI view.
#pragma once

#include "design_view.h"
#include "rev_view_model.h"

#include "vstgui/lib/cvstguitimer.h"

#include <chrono>
#include <memory>

namespace qelmar {

class RevView : public DesignView {
public:
    RevView(const VSTGUI::CRect& size, std::unique_ptr<RevParamPort> port);
    ~RevView() override;

    RevViewLogic& logic() { return viewLogic; }

    void draw(VSTGUI::CDrawContext* context) override;
    bool attached(VSTGUI::CView* parent) override;
    bool removed(VSTGUI::CView* parent) override;
    void onMouseDownEvent(VSTGUI::MouseDownEvent& event) override;
    void onMouseMoveEvent(VSTGUI::MouseMoveEvent& event) override;
    void onMouseUpEvent(VSTGUI::MouseUpEvent& event) override;
    void onMouseCancelEvent(VSTGUI::MouseCancelEvent& event) override;
    void onMouseWheelEvent(VSTGUI::MouseWheelEvent& event) override;
    void onKeyboardEvent(VSTGUI::KeyboardEvent& event) override;

    void onTimer();

protected:
    void paint(cui::Canvas& canvas) override;

private:
    void finish(VSTGUI::Event& event, const RevEventResult& result);

    std::unique_ptr<RevParamPort> port;  // before viewLogic, which points at it
    RevViewLogic viewLogic;
    VSTGUI::SharedPointer<VSTGUI::CVSTGUITimer> timer;
    // A tick repaints only once the time since the last paint is at least that paint's
    // duration, so a slow renderer cannot keep the message queue busy forever.
    std::chrono::steady_clock::time_point paintEnd{};
    std::chrono::steady_clock::duration paintTime{};
};

}  // namespace qelmar
