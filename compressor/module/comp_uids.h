// Class identifiers and identity of Qelmar Compressor (stable: hosts store them in projects).
#pragma once

#include "plugin_factory.h"

namespace qelmar {
constexpr PluginIdentity kIdentity{"qelmar-compressor", "Qelmar Comp", "1.1.1"};
QELMAR_CLASS_UIDS(0x2B44282A, 0x07D71B48, 0x99B29F99, 0xB671058D);
}  // namespace qelmar
