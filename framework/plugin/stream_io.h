// Small pieces every processor and controller uses on SDK streams and parameter queues.
#pragma once

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

namespace qelmar {

// Reads up to size bytes; returns how many arrived.
Steinberg::int32 ReadUpTo(Steinberg::IBStream* stream, void* out, Steinberg::int32 size);

// Writes all bytes; false when the stream refused or took fewer.
bool WriteAll(Steinberg::IBStream* stream, const void* bytes, Steinberg::int32 size);

// Calls apply(id, value) with the last point of every queue (the value the block ends on).
template <typename Apply>
void ForEachLastPoint(Steinberg::Vst::IParameterChanges* changes, Apply&& apply)
{
    if (!changes)
        return;
    const Steinberg::int32 count = changes->getParameterCount();
    for (Steinberg::int32 i = 0; i < count; ++i) {
        Steinberg::Vst::IParamValueQueue* queue = changes->getParameterData(i);
        if (!queue)
            continue;
        const Steinberg::int32 points = queue->getPointCount();
        Steinberg::int32 offset = 0;
        Steinberg::Vst::ParamValue value = 0.0;
        if (points > 0 && queue->getPoint(points - 1, offset, value) == Steinberg::kResultOk)
            apply(queue->getParameterId(), value);
    }
}

// One point at sample offset 0 (meters reported as output parameters).
void AddOutputPoint(Steinberg::Vst::IParameterChanges* changes, Steinberg::Vst::ParamID id, double value);

}  // namespace qelmar
