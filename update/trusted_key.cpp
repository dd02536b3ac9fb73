/*
 * Returns the manifest key compiled into the module or, in builds with the test seam, a substitute
 * while one is set.
 */
#include "update/update_win.h"

#ifdef QELMAR_UPDATE_TEST_SEAM
#include <atomic>

#include "update/update_test_seam.h"
#endif

namespace qelmar {

#ifdef QELMAR_UPDATE_TEST_SEAM
namespace {
std::atomic<const RsaPublicKey*> testKey{nullptr};
}

void SetTrustedManifestKeyForTesting(const RsaPublicKey* key)
{
    // Only the pointer is kept, so the key must outlive its use. Null brings the built-in key
    // back.
    testKey.store(key);
}
#endif

const RsaPublicKey& TrustedManifestKey()
{
#ifdef QELMAR_UPDATE_TEST_SEAM
    if (const RsaPublicKey* key = testKey.load())
        return *key;
#endif
    return BuiltinManifestKey();
}

}  // namespace qelmar
