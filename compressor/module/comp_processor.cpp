#include "comp_processor.h"
#include "comp_uids.h"
#include "update_check.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar {

CompProcessor::CompProcessor()
{
    setControllerClass(ControllerUID);
}

FUnknown* CompProcessor::createInstance(void*)
{
    return static_cast<IAudioProcessor*>(new CompProcessor);
}

tresult PLUGIN_API CompProcessor::initialize(FUnknown* context)
{
    tresult result = AudioEffect::initialize(context);
    if (result != kResultOk)
        return result;
    addStereoBuses();
    StartUpdateCheck(kIdentity.id, kIdentity.name, kIdentity.version);
    return kResultOk;
}

tresult PLUGIN_API CompProcessor::process(ProcessData& data)
{
    // Pass-through until the engine is connected.
    if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1)
        return kResultOk;
    AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    const int32 channels = in.numChannels < out.numChannels ? in.numChannels : out.numChannels;
    const size_t bytes = static_cast<size_t>(data.numSamples) *
                         (data.symbolicSampleSize == kSample64 ? sizeof(double) : sizeof(float));
    for (int32 c = 0; c < channels; ++c) {
        void* src = data.symbolicSampleSize == kSample64 ? static_cast<void*>(in.channelBuffers64[c])
                                                         : static_cast<void*>(in.channelBuffers32[c]);
        void* dst = data.symbolicSampleSize == kSample64 ? static_cast<void*>(out.channelBuffers64[c])
                                                         : static_cast<void*>(out.channelBuffers32[c]);
        if (src && dst && src != dst)
            std::memmove(dst, src, bytes);
    }
    return kResultOk;
}

tresult PLUGIN_API CompProcessor::getState(IBStream*)
{
    return kResultOk;
}

tresult PLUGIN_API CompProcessor::setState(IBStream*)
{
    return kResultOk;
}

}  // namespace qelmar
