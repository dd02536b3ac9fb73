/*
 * Wraps stream reads and writes so that short transfers show in the result, and adds single output
 * points for a block.
 */
#include "framework/plugin/stream_io.h"

#include <cstdint>

using namespace Steinberg;

namespace qelmar {

int32 ReadUpTo(IBStream* stream, void* out, int32 size)
{
    if (!stream || !out)
        return 0;
    auto* bytes = static_cast<uint8_t*>(out);
    int32 total = 0;
    // A stream may deliver less than asked, so the rest is requested until size is reached; an
    // error or a zero-byte read ends the loop and keeps what already arrived.
    while (total < size) {
        int32 got = 0;
        if (stream->read(bytes + total, size - total, &got) != kResultOk || got <= 0)
            break;
        total += got;
    }
    return total;
}

bool WriteAll(IBStream* stream, const void* bytes, int32 size)
{
    if (!stream)
        return false;
    int32 written = 0;
    return stream->write(const_cast<void*>(bytes), size, &written) == kResultOk && written == size;
}

void AddOutputPoint(Vst::IParameterChanges* changes, Vst::ParamID id, double value)
{
    if (!changes)
        return;
    int32 index = 0;
    if (Vst::IParamValueQueue* queue = changes->addParameterData(id, index)) {
        int32 point = 0;
        queue->addPoint(0, value, point);
    }
}

}  // namespace qelmar
