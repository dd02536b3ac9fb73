/*
 * Converts the seven writable parameter values to and from the saved byte stream; both read
 * functions share the checks in MaxReadStatePrefix.
 */
#include "maximizer/max_state.h"

#include "framework/dsp_math.h"
#include "framework/value_stream.h"

namespace qelmar::maximizer {

void MaxWriteState(const double* values, uint8_t* out)
{
    WriteValueStream(kMaxStateVersion, values, kMaxWritableCount, out, kMaxStateSize);
}

MaxStatePrefix MaxReadStatePrefix(const uint8_t* data, size_t size, double* values)
{
    MaxStatePrefix r;
    int32_t version = 0;
    if (!ReadStreamVersion(data, size, version) || version != kMaxStateVersion)
        return r;
    r.versionOk = true;
    double read[kMaxWritableCount];
    const StreamPrefix prefix = ReadStreamPrefix(data, size, kMaxWritableCount, read);
    if (!prefix.allFinite())
        return r;  // a stream with a non-finite value is refused as a whole
    // A stream of 33 bytes has 4 for the version and 29 for values: 3 whole doubles are stored,
    // count is 3 and complete stays false.
    for (int i = 0; i < prefix.whole; ++i)
        values[i] = Clamp01(read[i]);
    r.count = prefix.whole;
    r.complete = prefix.whole == kMaxWritableCount;
    return r;
}

bool MaxReadState(const uint8_t* data, size_t size, double* values)
{
    // The prefix read may fill only some of the values, so it works on a local array first.
    double read[kMaxWritableCount];
    if (!MaxReadStatePrefix(data, size, read).complete)
        return false;
    for (int i = 0; i < kMaxWritableCount; ++i)
        values[i] = read[i];
    return true;
}

}  // namespace qelmar::maximizer
