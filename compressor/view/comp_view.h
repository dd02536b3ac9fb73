// The compressor's full-window VSTGUI view.
#pragma once

#include "compressor/view/comp_view_logic.h"
#include "framework/ui/design_view.h"

#include <memory>

namespace qelmar::compressor {

// A new view (one reference) bound to host; the editor then builds its presets and reads the model.
DesignView* CreateCompView(const VSTGUI::CRect& rect, std::shared_ptr<CompParamPort> host);

// The behaviour and model of a view made by CreateCompView (null for any other view).
CompViewLogic* CompViewLogicOf(VSTGUI::CView* view);

// The frame colour of the editor.
constexpr uint8_t kCompFrameColor[4] = {10, 10, 11, 255};

}  // namespace qelmar::compressor
