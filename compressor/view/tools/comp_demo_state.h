// A typical compressor state for offscreen renders of the view.
#pragma once

#include "compressor/view/comp_view.h"

#include <memory>

namespace qelmar::compressor {

// A fake controller with values near the "نشيد" preset, meters and a few seconds of gain reduction.
std::shared_ptr<CompParamPort> MakeTypicalCompHost();

// The view on that host with its model read and history filled (one reference).
DesignView* MakeTypicalCompView(const VSTGUI::CRect& rect, bool presetListOpen);

}  // namespace qelmar::compressor
