/*
 * Writes and reads the saved parameter values as a versioned stream, with a strict reader that
 * takes all or nothing and a lenient one that keeps the leading usable values.
 */
#include "compressor/comp_state.h"

#include "framework/value_stream.h"

namespace qelmar::compressor {

void CompWriteState(const double* values, uint8_t* out)
{
    WriteValueStream(kCompStateVersion, values, kCompWritableCount, out, kCompStateSize);
}

CompStatePrefix CompReadStatePrefix(const uint8_t* data, size_t size, double* values)
{
    CompStatePrefix r;
    int32_t version = 0;
    // An unreadable or different version leaves the result at its defaults, with a count of 0.
    if (!ReadStreamVersion(data, size, version) || version != kCompStateVersion)
        return r;
    r.versionOk = true;
    // The values up to the first one that is not finite are kept.
    const StreamPrefix prefix = ReadStreamPrefix(data, size, kCompWritableCount, values);
    r.count = prefix.finite;
    r.complete = prefix.finite == kCompWritableCount;
    return r;
}

bool CompReadState(const uint8_t* data, size_t size, double* values)
{
    int32_t version = 0;
    // The short-circuit order leaves values untouched unless the version matches.
    return ReadStreamVersion(data, size, version) && version == kCompStateVersion &&
           ReadStreamValues(data, size, kCompWritableCount, values);
}

}  // namespace qelmar::compressor
