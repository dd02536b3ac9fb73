// Class identifiers and identity of Qelmar EQ (stable: hosts store them in projects).
#pragma once

#include "eq/eq_params.h"
#include "framework/plugin/plugin_factory.h"

namespace qelmar::eq {
constexpr PluginIdentity kIdentity{kEqPluginId, "Qelmar EQ", "1.1.2"};
QELMAR_CLASS_UIDS(0x7AA8AA29, 0x32700F64, 0xC29C36C9, 0x1AD72340);
}  // namespace qelmar::eq
