// Colours and small helpers the equalizer's painters share.
#pragma once

#include "framework/ui/ui_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace qelmar::eqpaint {

inline const ui::Color kGold{232, 196, 106, 255};
inline const ui::Color kBright{244, 246, 249, 255};
inline const ui::Color kCaptionGrey{141, 153, 168, 255};
inline const ui::Color kEnglishGrey{96, 108, 124, 255};
inline const ui::Color kEnglishGrey2{104, 116, 132, 255};
inline const ui::Color kControl{20, 24, 31, 255};
inline const ui::Color kInk{12, 14, 18, 255};
inline const ui::Color kMuted{70, 78, 90, 255};

// NaN reads as the lowest value of a range.
inline double Clamp(double v, double lo, double hi)
{
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

inline std::string Printf(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace qelmar::eqpaint
