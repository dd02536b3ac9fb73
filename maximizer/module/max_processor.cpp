#include "max_processor.h"
#include "denormals.h"
#include "stream_io.h"
#include "max_uids.h"
#include "update_check.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar {

MaxProcessor::MaxProcessor()
{
    setControllerClass(ControllerUID);
}

FUnknown* MaxProcessor::createInstance(void*)
{
    return static_cast<IAudioProcessor*>(new MaxProcessor);
}

tresult PLUGIN_API MaxProcessor::initialize(FUnknown* context)
{
    tresult result = AudioEffect::initialize(context);
    if (result != kResultOk)
        return result;
    addStereoBuses();
    StartUpdateCheck(kIdentity.id, kIdentity.name, kIdentity.version);
    return kResultOk;
}

tresult PLUGIN_API MaxProcessor::setupProcessing(ProcessSetup& setup)
{
    if (!core_.setup(setup.sampleRate, setup.maxSamplesPerBlock))
        return kOutOfMemory;
    return AudioEffect::setupProcessing(setup);
}

tresult PLUGIN_API MaxProcessor::setActive(TBool state)
{
    if (state)
        core_.activate();
    return AudioEffect::setActive(state);
}

uint32 PLUGIN_API MaxProcessor::getLatencySamples()
{
    return core_.latencySamples();
}

// The look-ahead delay still holds the last input when the input stops.
uint32 PLUGIN_API MaxProcessor::getTailSamples()
{
    return core_.latencySamples();
}

tresult PLUGIN_API MaxProcessor::process(ProcessData& data)
{
    const ScopedNoDenormals noDenormals;
    core_.beginBlock();
    ForEachLastPoint(data.inputParameterChanges, [this](ParamID id, ParamValue value) { core_.setParameter(id, value); });
    if (data.numInputs < 1 || data.numOutputs < 1 || data.numSamples < 1 || !data.inputs || !data.outputs)
        return kResultOk;

    const AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    MaxBlockResult result;
    if (data.symbolicSampleSize == kSample64) {
        MaxBuses<double> b;
        b.hasInput = b.hasOutput = true;
        b.in = in.channelBuffers64;
        b.inChannels = in.numChannels;
        b.out = out.channelBuffers64;
        b.outChannels = out.numChannels;
        result = core_.process(b, data.numSamples);
    } else {
        MaxBuses<float> b;
        b.hasInput = b.hasOutput = true;
        b.in = in.channelBuffers32;
        b.inChannels = in.numChannels;
        b.out = out.channelBuffers32;
        b.outChannels = out.numChannels;
        result = core_.process(b, data.numSamples);
    }
    out.silenceFlags = 0;
    if (result.processed) {
        if (IParameterChanges* outChanges = data.outputParameterChanges) {
            AddOutputPoint(outChanges, kMaxGainReduction, result.meters.gainReduction);
            AddOutputPoint(outChanges, kMaxInputPeak, result.meters.inputPeak);
            AddOutputPoint(outChanges, kMaxOutputPeak, result.meters.outputPeak);
        }
    }
    return kResultOk;
}

tresult PLUGIN_API MaxProcessor::getState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    uint8_t bytes[kMaxStateSize];
    core_.writeState(bytes);
    return WriteAll(state, bytes, static_cast<int32>(kMaxStateSize)) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API MaxProcessor::setState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    uint8_t bytes[kMaxStateSize];
    const int32 size = ReadUpTo(state, bytes, static_cast<int32>(kMaxStateSize));
    return core_.setState(bytes, static_cast<size_t>(size)) ? kResultOk : kResultFalse;
}

}  // namespace qelmar
