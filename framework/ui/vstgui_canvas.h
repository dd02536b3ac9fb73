// Painting through the Canvas interface on a VSTGUI draw context.
#pragma once

#include "framework/ui/canvas.h"
#include "framework/ui/ui_canvas.h"

namespace VSTGUI {
class CDrawContext;
}

namespace qelmar::cui {

// Builds a canvas for the context (the design transform already pushed) and runs the painter on it.
void PaintOn(VSTGUI::CDrawContext& context, const std::function<void(Canvas&)>& painter);

}  // namespace qelmar::cui

namespace qelmar::ui {

// The same for the equalizer's drawing interface.
void PaintOn(VSTGUI::CDrawContext& context, const std::function<void(Canvas&)>& painter);

}  // namespace qelmar::ui
