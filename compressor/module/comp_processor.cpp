#include "comp_processor.h"
#include "denormals.h"
#include "stream_io.h"
#include "update_check.h"
#include "comp_uids.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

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
    addAudioInput(STR16("Stereo In"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
    addAudioInput(STR16("Sidechain"), SpeakerArr::kStereo, kAux, 0);
    addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
    StartUpdateCheck(kIdentity.id, kIdentity.name, kIdentity.version);
    return kResultOk;
}

tresult PLUGIN_API CompProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs, int32 numOuts)
{
    const CompBusLayout layout = CompCheckBusArrangements(inputs, numIns, outputs, numOuts);
    if (!layout.accepted)
        return kResultFalse;
    removeAudioBusses();
    addAudioInput(STR16("In"), layout.main, kMain, BusInfo::kDefaultActive);
    addAudioInput(STR16("Sidechain"), layout.sidechain, kAux, 0);
    addAudioOutput(STR16("Out"), layout.main, kMain, BusInfo::kDefaultActive);
    return kResultOk;
}

tresult PLUGIN_API CompProcessor::setupProcessing(ProcessSetup& setup)
{
    if (!core_.setup(setup.sampleRate, setup.maxSamplesPerBlock))
        return kOutOfMemory;
    return AudioEffect::setupProcessing(setup);
}

tresult PLUGIN_API CompProcessor::setActive(TBool state)
{
    if (state)
        core_.activate();
    return AudioEffect::setActive(state);
}

tresult PLUGIN_API CompProcessor::process(ProcessData& data)
{
    const ScopedNoDenormals noDenormals;
    core_.beginBlock();
    ForEachLastPoint(data.inputParameterChanges, [this](ParamID id, ParamValue value) { core_.setParameter(id, value); });
    if (data.numInputs < 1 || data.numOutputs < 1 || data.numSamples < 1 || !data.inputs || !data.outputs)
        return kResultOk;

    const AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    const AudioBusBuffers* sc = data.numInputs > 1 ? &data.inputs[1] : nullptr;
    CompBlockResult result;
    const PeerUse peer = usePeer();
    if (data.symbolicSampleSize == kSample64) {
        CompBuses<double> b;
        b.in = in.channelBuffers64;
        b.inChannels = in.numChannels;
        b.out = out.channelBuffers64;
        b.outChannels = out.numChannels;
        if (sc) {
            b.sidechain = sc->channelBuffers64;
            b.sidechainChannels = sc->numChannels;
        }
        result = core_.process(b, data.numSamples, static_cast<bool>(peer));
    } else {
        CompBuses<float> b;
        b.in = in.channelBuffers32;
        b.inChannels = in.numChannels;
        b.out = out.channelBuffers32;
        b.outChannels = out.numChannels;
        if (sc) {
            b.sidechain = sc->channelBuffers32;
            b.sidechainChannels = sc->numChannels;
        }
        result = core_.process(b, data.numSamples, static_cast<bool>(peer));
    }
    out.silenceFlags = 0;
    if (result.sendMeters && peer) {
        CompMeterBlockToBytes(core_.meterBlock(), meterBytes_);
        sendMeters(peer, kCompMeterMessageId, kCompMeterAttribute, meterBytes_, kCompMeterBlockSize);
    }
    if (IParameterChanges* outChanges = data.outputParameterChanges) {
        int32 index = 0;
        if (IParamValueQueue* queue = outChanges->addParameterData(kCompGainReduction, index)) {
            int32 point = 0;
            queue->addPoint(0, result.gainReductionNormalized, point);
        }
    }
    return kResultOk;
}

tresult PLUGIN_API CompProcessor::getState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    uint8_t bytes[kCompStateSize];
    core_.writeState(bytes);
    return WriteAll(state, bytes, static_cast<int32>(kCompStateSize)) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API CompProcessor::setState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    uint8_t bytes[kCompStateSize];
    const int32 size = ReadUpTo(state, bytes, static_cast<int32>(kCompStateSize));
    return core_.setState(bytes, static_cast<size_t>(size)) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API CompProcessor::notify(IMessage*)
{
    return kNotImplemented;
}

}  // namespace qelmar
