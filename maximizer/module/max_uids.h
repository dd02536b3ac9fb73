// Class identifiers of Qelmar Maximizer (stable: hosts store them in projects).
#pragma once

#include "plugin_factory.h"

namespace qelmar {
QELMAR_CLASS_UIDS(0x89CDEB10, 0x1998AFB5, 0xE62B9A11, 0x7A06B915);
}  // namespace qelmar
