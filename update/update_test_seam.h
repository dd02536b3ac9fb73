// Test-only: built into qelmar_update_testing, never into the modules' qelmar_update.
#pragma once

#include "update/update_core.h"

namespace qelmar {

// Makes key (kept alive by the caller) the trusted manifest key of this process; null
// restores the built-in key.
void SetTrustedManifestKeyForTesting(const RsaPublicKey* key);

}  // namespace qelmar
