// Offscreen rendering of a view to PNG (no window, no display).
#pragma once

#include "framework/ui/design_view.h"

#include "vstgui/lib/cview.h"

#include <functional>
#include <string>

namespace qelmar {

// Starts VSTGUI for offscreen drawing once per process.
void InitOffscreenVstgui();

// Draws the view at width x height and writes a PNG; false when anything fails.
bool RenderViewToPng(VSTGUI::CView* view, int width, int height, const std::string& path);

// Hands the view the embedded logo, as an editor's open does (its presence tells the view to draw it).
void GiveEmbeddedLogo(DesignView& view);

// The arguments of a render program: OUT_PREFIX [WIDTH HEIGHT] (default 1180 x 700); false, after
// printing the usage, when the prefix is missing.
bool ReadRenderArgs(int argc, char** argv, const char* program, std::string& prefix, int& width, int& height);

// The main of a render program: reads OUT_PREFIX [WIDTH HEIGHT], then draws count variants, each
// made by make(variant, rect), to OUT_PREFIX<variant>.png and prints the paths. The exit code:
// 2 for a usage error, 1 when any PNG failed, else 0.
int RunRenderTool(
    int argc, char** argv, const char* program, int count,
    const std::function<VSTGUI::SharedPointer<VSTGUI::CView>(int variant, const VSTGUI::CRect& rect)>& make);

// Draws the view and returns the pixels as RGBA rows (width * height * 4 bytes), or empty.
std::string RenderViewPixels(VSTGUI::CView* view, int width, int height);

}  // namespace qelmar
