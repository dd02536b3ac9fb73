/*
 * Connects the VST 3 host interfaces to a processing core that knows nothing of them. For a block,
 * thin adapters wrap the host's parameter queues, events and output queues, and a RevBlock carries
 * them with the audio pointers into core_.process. Saved states pass through a fixed byte buffer
 * in both directions, and a new instance loads its starting values by the same route as a restored
 * project. The learn target arrives separately, as a message from the controller.
 */
#include "reverb/module/rev_processor.h"
#include "framework/plugin/stream_io.h"
#include "reverb/module/rev_uids.h"
#include "reverb/rev_state.h"
#include "reverb/view/rev_view_model.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar::reverb {
namespace {

// Borrows the host's queues for one block and owns nothing. A missing queue reads as id -1 with no
// points, so the core can skip it. The wrapped pointer itself is not checked, so a wrapper around
// null must not be handed on.
class ParamInput : public RevParamInput {
public:
    explicit ParamInput(IParameterChanges* changes) : changes_(changes) {}
    int32_t queueCount() const override { return changes_->getParameterCount(); }
    int32_t queueId(int32_t q) const override
    {
        IParamValueQueue* queue = changes_->getParameterData(q);
        return queue ? static_cast<int32_t>(queue->getParameterId()) : -1;
    }
    int32_t pointCount(int32_t q) const override
    {
        IParamValueQueue* queue = changes_->getParameterData(q);
        return queue ? queue->getPointCount() : 0;
    }
    bool point(int32_t q, int32_t index, int32_t& offset, double& value) const override
    {
        IParamValueQueue* queue = changes_->getParameterData(q);
        int32 o = 0;
        ParamValue v = 0.0;
        // On failure offset and value keep what the caller had in them.
        if (!queue || queue->getPoint(index, o, v) != kResultTrue)
            return false;
        offset = o;
        value = v;
        return true;
    }

private:
    IParameterChanges* changes_;
};

class EventInput : public RevEventInput {
public:
    explicit EventInput(IEventList* events) : events_(events) {}
    int32_t eventCount() const override { return events_->getEventCount(); }
    // Accepts just the legacy MIDI controller event and returns false for notes and other types.
    // The event's channel is dropped, so the core sees the same controller from different channels
    // as one.
    bool controller(int32_t index, int32_t& cc, int32_t& value) const override
    {
        Event e{};
        if (events_->getEvent(index, e) != kResultTrue || e.type != Event::kLegacyMIDICCOutEvent)
            return false;
        cc = static_cast<uint8>(e.midiCCOut.controlNumber);
        value = static_cast<int8>(e.midiCCOut.value);
        return true;
    }

private:
    IEventList* events_;
};

class OutputSink : public RevOutputSink {
public:
    explicit OutputSink(IParameterChanges* changes) : changes_(changes) {}
    // Points go at sample offset 0, so a reported value applies to the whole block. If the host
    // gives no queue, the point is dropped.
    void addPoint(int32_t id, double value) override
    {
        int32 index = 0;
        if (IParamValueQueue* queue = changes_->addParameterData(static_cast<ParamID>(id), index)) {
            int32 point = 0;
            queue->addPoint(0, value, point);
        }
    }

private:
    IParameterChanges* changes_;
};

}  // namespace

RevProcessor::RevProcessor() : EffectProcessor(ControllerUID, kIdentity) {}

void RevProcessor::addBuses()
{
    addStereoBuses();
    // Controller input for MIDI learn and play (the controller maps controllers to parameters).
    addEventInput(STR16("MIDI In"), 16);
}

void RevProcessor::initializeCore()
{
    // A new instance starts from the user default, as its controller does; a restored project
    // replaces it with its own state.
    std::vector<double> start;
    // Without starting values the core keeps its own initial ones. The empty RevMidiMap means a
    // new instance begins with no learned controllers.
    if (RevStartingValues(start)) {
        uint8_t bytes[kRevStateMaxSize];
        const size_t size = RevWriteState(start.data(), RevMidiMap{}, bytes, sizeof bytes);
        core_.setState(bytes, size);
    }
}

bool RevProcessor::setupCore(double sampleRate, int32 maxSamplesPerBlock)
{
    core_.setupProcessing(sampleRate, maxSamplesPerBlock);
    return true;
}

void RevProcessor::activateCore(bool active)
{
    core_.setActive(active);
}

tresult RevProcessor::processBlock(ProcessData& data)
{
    ParamInput params(data.inputParameterChanges);
    EventInput events(data.inputEvents);
    OutputSink sink(data.outputParameterChanges);
    RevBlock block;
    // The core gets null instead of an adapter when the host passes no list, since the adapters
    // would dereference it. The adapters live on this stack frame, so the block's pointers are
    // valid only until process returns.
    block.params = data.inputParameterChanges ? &params : nullptr;
    block.events = data.inputEvents ? &events : nullptr;
    block.output = data.outputParameterChanges ? &sink : nullptr;
    block.numSamples = data.numSamples;
    block.hasInputBus = data.numInputs >= 1 && data.inputs;
    block.hasOutputBus = data.numOutputs >= 1 && data.outputs;
    // Hosts may call with no buses just to deliver parameter changes, so the audio pointers are
    // set only when both buses exist. The core still runs and can take the changes.
    if (block.hasInputBus && block.hasOutputBus) {
        AudioBusBuffers& in = data.inputs[0];
        AudioBusBuffers& out = data.outputs[0];
        block.inputChannels = in.numChannels;
        block.outputChannels = out.numChannels;
        if (data.symbolicSampleSize == kSample64) {
            block.in64 = in.channelBuffers64;
            block.out64 = out.channelBuffers64;
        } else {
            block.in32 = in.channelBuffers32;
            block.out32 = out.channelBuffers32;
        }
        // Clears the silent marks of the output channels, since a reverb tail can sound while the
        // input is silent.
        if (data.numSamples > 0)
            out.silenceFlags = 0;
    }
    core_.process(block);
    return kResultOk;
}

uint32 PLUGIN_API RevProcessor::getTailSamples()
{
    const uint32 tail = core_.tailSamples();
    return tail == kReverbInfiniteTail ? kInfiniteTail : tail;
}

tresult PLUGIN_API RevProcessor::getState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    uint8_t bytes[kRevStateMaxSize];
    const size_t size = core_.getState(bytes, sizeof bytes);
    // A size of 0 means the core could not write its state; that and an incomplete stream write
    // both fail the save.
    return size != 0 && WriteAll(state, bytes, static_cast<int32>(size)) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API RevProcessor::setState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    uint8_t bytes[kRevStateMaxSize];
    // States differ in length by version, so this reads whatever is there up to the largest size
    // and leaves the core to judge the length.
    const int32 size = ReadUpTo(state, bytes, static_cast<int32>(sizeof bytes));
    return core_.setState(bytes, static_cast<size_t>(size)) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API RevProcessor::notify(IMessage* message)
{
    if (!message || !message->getMessageID())
        return kInvalidArgument;
    if (std::strcmp(message->getMessageID(), kRevLearnMessageId) != 0)
        return AudioEffect::notify(message);
    IAttributeList* attributes = message->getAttributes();
    int64 target = 0;
    // The range check keeps the normalized target within 0 to 1: a target of 3 becomes 3/255,
    // about 0.0118. A refused message leaves the current target alone.
    if (!attributes || attributes->getInt(kRevLearnTargetAttr, target) != kResultOk || target < 0 || target > 255)
        return kInvalidArgument;
    core_.setLearnTarget(static_cast<double>(target) / 255.0);
    return kResultOk;
}

}  // namespace qelmar::reverb
