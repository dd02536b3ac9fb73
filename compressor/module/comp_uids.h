// Class identifiers and identity of Qelmar Compressor (stable: hosts store them in projects).
#pragma once

#include "framework/plugin/plugin_factory.h"
#include "compressor/comp_params.h"

namespace qelmar::compressor {
constexpr PluginIdentity kIdentity{kCompPluginId, "Qelmar Comp", "1.1.1"};
QELMAR_CLASS_UIDS(0x2B44282A, 0x07D71B48, 0x99B29F99, 0xB671058D);
}  // namespace qelmar::compressor
