/*
 * Connects the host's VST3 calls to the maximizer core, which does the signal work and holds the
 * settings. Each block runs in a fixed order: the core's block meters restart, parameter changes
 * go in, audio is processed in the sample format the host chose, and the meter readings go back as
 * output parameters. State travels as one fixed-size byte array that the core writes and checks,
 * so this layer only moves bytes.
 */
#include "maximizer/module/max_processor.h"
#include "framework/plugin/stream_io.h"
#include "maximizer/module/max_uids.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar::maximizer {

MaxProcessor::MaxProcessor() : EffectProcessor(ControllerUID, kIdentity) {}

bool MaxProcessor::setupCore(double sampleRate, int32 maxSamplesPerBlock)
{
    return core_.setup(sampleRate, maxSamplesPerBlock);
}

void MaxProcessor::activateCore(bool active)
{
    // Only the switch to active reaches the core; deactivation leaves it as it is.
    if (active)
        core_.activate();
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

tresult MaxProcessor::processBlock(ProcessData& data)
{
    core_.beginBlock();
    // Parameters are applied before the check for audio below, because a host may call with no
    // buffers or samples just to deliver changes.
    ForEachLastPoint(data.inputParameterChanges,
                     [this](ParamID id, ParamValue value) { core_.setParameter(id, value); });
    if (data.numInputs < 1 || data.numOutputs < 1 || data.numSamples < 1 || !data.inputs || !data.outputs)
        return kResultOk;

    const AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    // The zero passed in carries only a type, float or double, which selects the matching channel
    // pointers.
    const MaxBlockResult result = BySampleSize(data, [&](auto zero) {
        using Sample = decltype(zero);
        MaxBuses<Sample> b;
        b.hasInput = b.hasOutput = true;
        b.in = ChannelsOf<Sample>(in);
        b.inChannels = in.numChannels;
        b.out = ChannelsOf<Sample>(out);
        b.outChannels = out.numChannels;
        return core_.process(b, data.numSamples);
    });
    // Delayed audio can still leave while the input is silent, so the output is not flagged as
    // silent.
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
    // The stream may end early; the size actually read goes to the core, which decides whether to
    // accept it.
    const int32 size = ReadUpTo(state, bytes, static_cast<int32>(kMaxStateSize));
    return core_.setState(bytes, static_cast<size_t>(size)) ? kResultOk : kResultFalse;
}

}  // namespace qelmar::maximizer
