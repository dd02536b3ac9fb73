/*
 * Exposes the linked PNG bytes and their length through accessors, without copying.
 */
#include "framework/ui/logo.h"

namespace qelmar {

extern const uint8_t kLogoPng[];
extern const uint32_t kLogoPngSize;

const uint8_t* EmbeddedLogo()
{
    return kLogoPng;
}

uint32_t EmbeddedLogoSize()
{
    return kLogoPngSize;
}

}  // namespace qelmar
