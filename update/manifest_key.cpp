#include "update/update_core.h"

#include <cstring>

#include "qelmar_update_key.h"

namespace qelmar {

const RsaPublicKey& BuiltinManifestKey()
{
    static const RsaPublicKey key = [] {
        RsaPublicKey k{};
        std::memcpy(k.exponent, generated::kManifestKeyExponent, sizeof k.exponent);
        std::memcpy(k.modulus, generated::kManifestKeyModulus, sizeof k.modulus);
        return k;
    }();
    return key;
}

}  // namespace qelmar
