// The colours the editors' painters share, and two small helpers every painter uses.
#pragma once

#include "framework/ui/canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

namespace qelmar::palette {

inline constexpr cui::Color kBackground{9, 11, 14, 255};
inline constexpr cui::Color kGold{232, 196, 106, 255};
inline constexpr cui::Color kPaleGold{242, 212, 137, 255};
inline constexpr cui::Color kDarkGold{138, 114, 36, 255};
inline constexpr cui::Color kNearWhite{244, 246, 249, 255};
inline constexpr cui::Color kLightGrey{141, 153, 168, 255};  // Arabic captions
inline constexpr cui::Color kGrey{111, 124, 140, 255};
inline constexpr cui::Color kFaintGrey{96, 108, 124, 255};  // English captions
inline constexpr cui::Color kMuted{70, 78, 90, 255};
inline constexpr cui::Color kBorder{26, 33, 43, 255};
inline constexpr cui::Color kPanelEdge{40, 49, 61, 255};
inline constexpr cui::Color kButtonOff{20, 24, 31, 255};
inline constexpr cui::Color kInk{12, 14, 18, 255};  // text on gold

// NaN reads as the lowest value of a range.
inline double Clamp(double v, double lo, double hi)
{
    return std::isnan(v) ? lo : std::clamp(v, lo, hi);
}

// One number through a printf format (values the painters show fit with room to spare).
inline std::string Printf(const char* format, double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

}  // namespace qelmar::palette
