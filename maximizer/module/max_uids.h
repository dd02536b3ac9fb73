// Class identifiers and identity of Qelmar Maximizer (stable: hosts store them in projects).
#pragma once

#include "framework/plugin/plugin_factory.h"
#include "maximizer/max_params.h"

namespace qelmar::maximizer {
constexpr PluginIdentity kIdentity{kMaxPluginId, "Qelmar Maximizer", "1.1.2"};
QELMAR_CLASS_UIDS(0x89CDEB10, 0x1998AFB5, 0xE62B9A11, 0x7A06B915);
}  // namespace qelmar::maximizer
