// The colours the equalizer's painters share beyond the common palette.
#pragma once

#include "framework/ui/palette.h"
#include "framework/ui/ui_canvas.h"

namespace qelmar::eqpaint {

using namespace palette;

inline const ui::Color kEnglishGrey2{104, 116, 132, 255};

}  // namespace qelmar::eqpaint
