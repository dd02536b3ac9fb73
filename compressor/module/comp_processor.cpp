/*
 * Connects a VST3 host to the compressor core: bus requests, parameter points, audio buffers and
 * saved state become calls on core_, and the results go back as audio, a gain-reduction point and
 * a meter message. A process call hands the core its parameter changes first, then renders, then
 * publishes what the render measured. State travels as a block of at most kCompStateSize bytes,
 * and the core decides whether to accept it.
 */
#include "compressor/module/comp_processor.h"
#include "compressor/module/comp_uids.h"
#include "framework/plugin/stream_io.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar::compressor {
CompProcessor::CompProcessor() : EffectProcessor(ControllerUID, kIdentity) {}

void CompProcessor::addBuses()
{
    addAudioInput(STR16("Stereo In"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
    addAudioInput(STR16("Sidechain"), SpeakerArr::kStereo, kAux, 0);
    addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
}

tresult PLUGIN_API CompProcessor::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                     SpeakerArrangement* outputs, int32 numOuts)
{
    // The check runs before any bus is removed, so a refused request leaves the current buses as
    // they were.
    const CompBusLayout layout = CompCheckBusArrangements(inputs, numIns, outputs, numOuts);
    if (!layout.accepted)
        return kResultFalse;
    removeAudioBusses();
    addAudioInput(STR16("In"), layout.main, kMain, BusInfo::kDefaultActive);
    addAudioInput(STR16("Sidechain"), layout.sidechain, kAux, 0);
    addAudioOutput(STR16("Out"), layout.main, kMain, BusInfo::kDefaultActive);
    return kResultOk;
}

bool CompProcessor::setupCore(double sampleRate, int32 maxSamplesPerBlock)
{
    return core_.setup(sampleRate, maxSamplesPerBlock);
}

void CompProcessor::activateCore(bool active)
{
    if (active)
        core_.activate();
}

tresult CompProcessor::processBlock(ProcessData& data)
{
    core_.beginBlock();
    ForEachLastPoint(data.inputParameterChanges,
                     [this](ParamID id, ParamValue value) { core_.setParameter(id, value); });
    // This test comes after the parameter changes, so a host that flushes parameters with no
    // samples still gets them applied.
    if (data.numInputs < 1 || data.numOutputs < 1 || data.numSamples < 1 || !data.inputs || !data.outputs)
        return kResultOk;

    const AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    const AudioBusBuffers* sc = data.numInputs > 1 ? &data.inputs[1] : nullptr;
    const PeerUse peer = usePeer();
    // The argument only carries the sample type, so one body serves both 32-bit and 64-bit
    // buffers.
    const CompBlockResult result = BySampleSize(data, [&](auto zero) {
        using Sample = decltype(zero);
        CompBuses<Sample> b;
        b.in = ChannelsOf<Sample>(in);
        b.inChannels = in.numChannels;
        b.out = ChannelsOf<Sample>(out);
        b.outChannels = out.numChannels;
        if (sc) {
            b.sidechain = ChannelsOf<Sample>(*sc);
            b.sidechainChannels = sc->numChannels;
        }
        return core_.process(b, data.numSamples, static_cast<bool>(peer));
    });
    // Zero marks no output channel as silent, whatever the input flags said.
    out.silenceFlags = 0;
    if (result.sendMeters && peer) {
        CompMeterBlockToBytes(core_.meterBlock(), meterBytes_);
        sendMeters(peer, kCompMeterMessageId, kCompMeterAttribute, meterBytes_, kCompMeterBlockSize);
    }
    AddOutputPoint(data.outputParameterChanges, kCompGainReduction, result.gainReductionNormalized);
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
    // A short stream gives a smaller size, which is passed on so that the core judges the bytes
    // really read and not the unfilled rest of the buffer.
    const int32 size = ReadUpTo(state, bytes, static_cast<int32>(kCompStateSize));
    return core_.setState(bytes, static_cast<size_t>(size)) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API CompProcessor::notify(IMessage*)
{
    return kNotImplemented;
}

}  // namespace qelmar::compressor
