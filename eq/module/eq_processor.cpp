/*
 * Adapts the plug-in interface to EqProcessorCore: it unpacks buses, parameter queues, streams and
 * messages and leaves the work to core_. Each block applies a waiting state, then parameter
 * changes, then audio, and sends the meters when the core says they are due. Editor and audition
 * messages only set requests that the core reads while processing.
 */
#include "eq/module/eq_processor.h"
#include "eq/module/eq_uids.h"
#include "framework/plugin/stream_io.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar::eq {
EqProcessor::EqProcessor() : EffectProcessor(ControllerUID, kIdentity) {}

bool EqProcessor::setupCore(double sampleRate, int32 maxSamplesPerBlock)
{
    core_.setupProcessing(sampleRate, maxSamplesPerBlock);
    return true;
}

void EqProcessor::activateCore(bool active)
{
    core_.setActive(active);
    // An editor that went away without switching its audition off cannot leave it on.
    core_.requestAudition(-1);
}

tresult EqProcessor::processBlock(ProcessData& data)
{
    core_.beginBlock();
    ForEachLastPoint(data.inputParameterChanges,
                     [this](ParamID id, ParamValue value) { core_.setParameter(id, value); });
    if (data.numSamples <= 0 || data.numInputs < 1 || data.numOutputs < 1 || !data.inputs || !data.outputs) {
        // Without audio the call still publishes the parameter changes just made, then returns
        // before touching any buffer.
        core_.process(static_cast<const float* const*>(nullptr), 0, static_cast<float* const*>(nullptr), 0, 0, false);
        return kResultOk;
    }
    AudioBusBuffers& in = data.inputs[0];
    AudioBusBuffers& out = data.outputs[0];
    // Taken once, so that the same peer decides whether meters fall due and receives them.
    const PeerUse peer = usePeer();
    const bool send = BySampleSize(data, [&](auto zero) {
        using Sample = decltype(zero);
        return core_.process(ChannelsOf<Sample>(in), in.numChannels, ChannelsOf<Sample>(out), out.numChannels,
                             data.numSamples, static_cast<bool>(peer));
    });
    // Filters can ring on after the input has gone silent, so the output is not marked silent.
    out.silenceFlags = 0;
    if (send)
        sendMeters(peer, kEqMeterMessageId, kEqMeterAttrKey, &core_.meterBlock(), kMeterBlockBytes);
    return kResultOk;
}

tresult PLUGIN_API EqProcessor::getState(IBStream* stream)
{
    if (!stream)
        return kResultFalse;
    uint8 bytes[kEqStateBytes];
    if (core_.getState(bytes, sizeof bytes) != kEqStateBytes)
        return kResultFalse;
    return WriteAll(stream, bytes, static_cast<int32>(sizeof bytes)) ? kResultOk : kResultFalse;
}

// Reads the version, then exactly the values it calls for, so bytes after them stay unread in the
// stream.
tresult PLUGIN_API EqProcessor::setState(IBStream* stream)
{
    if (!stream)
        return kResultFalse;
    uint8 bytes[kEqStateBytes];
    if (ReadUpTo(stream, bytes, 4) != 4)
        return kResultFalse;
    const int count = EqStateValueCount(ReadInt32Le(bytes));
    if (count == 0 || ReadUpTo(stream, bytes + 4, 8 * count) != 8 * count)
        return kResultFalse;
    if (!core_.setState(bytes, 4 + 8 * static_cast<size_t>(count)))
        return kResultFalse;
    // Only an accepted state ends an audition; a refused one leaves everything as it was.
    core_.requestAudition(-1);
    return kResultOk;
}

tresult PLUGIN_API EqProcessor::notify(IMessage* message)
{
    if (!message)
        return kInvalidArgument;
    const char* id = message->getMessageID();
    if (id && std::strcmp(id, kEqEditorMessageId) == 0) {
        // Only 0 and 1 mean anything; other values and a missing attribute change nothing.
        IAttributeList* attrs = message->getAttributes();
        // Starts at a value that is neither 0 nor 1, so that it cannot pass for a request.
        int64 open = -1;
        if (attrs && attrs->getInt(kEqEditorAttrKey, open) == kResultOk && (open == 0 || open == 1))
            core_.setEditorOpen(open == 1);
        return kResultOk;
    }
    if (!id || std::strcmp(id, kEqAuditionMessageId) != 0)
        return kNotImplemented;
    if (IAttributeList* attrs = message->getAttributes()) {
        int64 band = -1;
        // Without the attribute the current audition stays, and the message still counts as
        // handled.
        if (attrs->getInt(kEqAuditionAttrKey, band) == kResultOk)
            core_.requestAudition(AuditionBandFromAttr(band));
    }
    return kResultOk;
}

}  // namespace qelmar::eq
