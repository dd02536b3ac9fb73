// Class identifiers and identity of Qelmar Reverb (stable: hosts store them in projects).
#pragma once

#include "framework/plugin/plugin_factory.h"
#include "reverb/rev_params.h"

namespace qelmar::reverb {
constexpr PluginIdentity kIdentity{kRevPluginId, "Qelmar Reverb", "1.1.2"};
QELMAR_CLASS_UIDS(0xC2C99F26, 0xE23B45A7, 0x7768B334, 0x9BCB15D1);
}  // namespace qelmar::reverb
