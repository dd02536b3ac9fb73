// Offscreen rendering of a view to PNG (no window, no display).
#pragma once

#include "vstgui/lib/cview.h"

#include <string>

namespace qelmar {

// Starts VSTGUI for offscreen drawing once per process.
void InitOffscreenVstgui();

// Draws the view at width x height and writes a PNG; false when anything fails.
bool RenderViewToPng(VSTGUI::CView* view, int width, int height, const std::string& path);

// Draws the view and returns the pixels as RGBA rows (width * height * 4 bytes), or empty.
std::string RenderViewPixels(VSTGUI::CView* view, int width, int height);

}  // namespace qelmar
