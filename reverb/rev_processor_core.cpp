/*
 * Processes audio blocks: takes a posted state, applies parameter changes and controller events,
 * rebuilds the engine settings if needed, renders, then reports meters. The working values live in
 * normalized_ and map_, and atomic copies of them let getState read without touching the working
 * set. setState only posts to a slot, which setupProcessing, setActive and process empty before
 * doing anything else. Changes merely raise dirty_, so a block with many of them costs one
 * rebuild.
 */
#include "reverb/rev_processor_core.h"

#include "framework/dsp_math.h"

#include <algorithm>
#include <cmath>

namespace qelmar::reverb {

static_assert(std::atomic<double>::is_always_lock_free, "audio thread publishes doubles without a lock");
static_assert(std::atomic<int32_t>::is_always_lock_free, "audio thread publishes ints without a lock");

namespace {

// Ids that BuildReverbSettings reads.
bool AffectsDsp(int id)
{
    // Wet, dry, bypass and ids 92 to 94 are editable but need no rebuild; bypass acts through
    // bypassed_ instead.
    return (id >= 0 && id <= 9) || (id >= 14 && id <= 91);
}

}  // namespace

RevProcessorCore::RevProcessorCore()
{
    // Defaults come first because the published copies, the bypass flag and the engine settings
    // below are all derived from them.
    RevDefaultNormalizedValues(normalized_);
    for (int i = 0; i < kRevParamCount; ++i)
        published_[i].store(normalized_[i], std::memory_order_relaxed);
    for (int i = 0; i < kRevMidiMapCapacity; ++i) {
        publishedMapCcs_[i].store(0, std::memory_order_relaxed);
        publishedMapTargets_[i].store(0, std::memory_order_relaxed);
    }
    bypassed_ = normalized_[kRevBypass] > 0.5;
    // Scratch for hosts that process before setupProcessing; longer blocks are sliced.
    scratchL_.assign(1024, 0.0f);
    scratchR_.assign(1024, 0.0f);
    engine_.settings = BuildReverbSettings(normalized_);
    engine_.prepare(sampleRate_);
    tailSamples_.store(engine_.tailSamples(), std::memory_order_relaxed);
}

void RevProcessorCore::setupProcessing(double sampleRate, int32_t maxBlockSize)
{
    // Taken first so that the settings built below already include a state posted before this
    // call.
    takePendingState();
    // Zero, negative, infinite and NaN rates fall back to 48000.
    sampleRate_ = sampleRate > 0.0 && std::isfinite(sampleRate) ? sampleRate : 48000.0;
    engine_.settings = BuildReverbSettings(normalized_);
    engine_.prepare(sampleRate_);
    tailSamples_.store(engine_.tailSamples(), std::memory_order_relaxed);
    dirty_ = false;
    // processAudio advances by this size, so it must stay above zero or its loop would not end.
    // The upper limit bounds memory, and longer blocks are cut into slices.
    const int32_t size = std::min(std::max(maxBlockSize, kRevMinScratchBlock), kRevMaxScratchBlock);
    scratchL_.assign(static_cast<size_t>(size), 0.0f);
    scratchR_.assign(static_cast<size_t>(size), 0.0f);
}

void RevProcessorCore::setActive(bool active)
{
    takePendingState();
    // Deactivating only picks up a pending state; the engine is prepared afresh on the next
    // activation.
    if (!active)
        return;
    engine_.settings = BuildReverbSettings(normalized_);
    engine_.prepare(sampleRate_);
    tailSamples_.store(engine_.tailSamples(), std::memory_order_relaxed);
    dirty_ = false;
}

void RevProcessorCore::publish(int id)
{
    // Relaxed order is enough because each value stands alone and no other data depends on it.
    published_[id].store(normalized_[id], std::memory_order_relaxed);
}

void RevProcessorCore::publishMap()
{
    for (int i = 0; i < kRevMidiMapCapacity; ++i) {
        publishedMapCcs_[i].store(map_.midiCcs[i], std::memory_order_relaxed);
        publishedMapTargets_[i].store(map_.midiTargets[i], std::memory_order_relaxed);
    }
    // The count goes last with release order. A reader that acquires it also sees the entries
    // written before it.
    publishedMapCount_.store(map_.midiMapCount, std::memory_order_release);
}

bool RevProcessorCore::applyValue(int id, double value)
{
    // This check also keeps the index in range for ids that come straight from host queues. It
    // turns away meters and both learn values, which are written elsewhere.
    if (!RevIsEditable(id) || !std::isfinite(value))
        return false;
    normalized_[id] = Clamp01(value);
    if (id == kRevBypass)
        bypassed_ = normalized_[id] > 0.5;
    publish(id);
    if (AffectsDsp(id))
        dirty_ = true;
    return true;
}

void RevProcessorCore::rebuildIfDirty()
{
    if (!dirty_)
        return;
    engine_.settings = BuildReverbSettings(normalized_);
    engine_.updateCoefficients();
    tailSamples_.store(engine_.tailSamples(), std::memory_order_relaxed);
    dirty_ = false;
}

void RevProcessorCore::takePendingState()
{
    // Values pass through applyValue, so read-only ids in a stream are skipped and the rest are
    // clamped and published.
    slot_.take([this](const PendingState& p) {
        for (int id = 0; id < kRevParamCount; ++id)
            if (p.present[id])
                applyValue(id, p.values[id]);
        if (p.hasMap) {
            map_ = p.map;
            publishMap();
        }
        // Set unconditionally, so the engine is rebuilt even if the state held nothing that
        // affects the sound.
        dirty_ = true;
        rebuildIfDirty();
    });
}

bool RevProcessorCore::setState(const uint8_t* data, size_t size)
{
    // Parsed into a local first, so a stream that can't be read leaves the slot and an earlier
    // pending state as they were.
    RevStateData parsed;
    if (!RevReadState(data, size, parsed))
        return false;
    slot_.post([&](PendingState& p, bool pending) {
        // A stream not yet taken stays under this one (a version 1 stream keeps its other values).
        if (!pending)
            p = PendingState{};
        for (int i = 0; i < parsed.valueCount; ++i) {
            p.present[parsed.ids[i]] = true;
            p.values[parsed.ids[i]] = parsed.values[i];
        }
        if (parsed.hasMap) {
            p.hasMap = true;
            p.map = parsed.map;
        }
    });
    return true;
}

size_t RevProcessorCore::getState(uint8_t* out, size_t capacity) const
{
    double values[kRevParamCount];
    // Loaded one by one, so values changed during the copy may come from before or after the
    // change.
    for (int i = 0; i < kRevParamCount; ++i)
        values[i] = published_[i].load(std::memory_order_relaxed);
    RevMidiMap map;
    map.midiMapCount = publishedMapCount_.load(std::memory_order_acquire);
    for (int i = 0; i < kRevMidiMapCapacity; ++i) {
        map.midiCcs[i] = publishedMapCcs_[i].load(std::memory_order_relaxed);
        map.midiTargets[i] = publishedMapTargets_[i].load(std::memory_order_relaxed);
    }
    // A state not yet taken by the audio thread is the current one.
    if (const PendingState* pending = slot_.pending()) {
        // Only values present in the pending state override the published ones, just as they will
        // when it is taken.
        for (int id = 0; id < kRevParamCount; ++id)
            if (pending->present[id])
                values[id] = pending->values[id];
        if (pending->hasMap)
            map = pending->map;
    }
    // Entries are loaded separately, so the copy may mix an old and a new map. A mix that breaks
    // the map's rules is written as an empty map.
    if (!RevMidiMapValid(map))
        map = RevMidiMap{};
    return RevWriteState(values, map, out, capacity);
}

void RevProcessorCore::setLearnTarget(double normalized)
{
    // Kept in its own atomic, because applyValue refuses this id. process copies it into the
    // working values at the start of a block.
    if (std::isfinite(normalized))
        learnTarget_.store(Clamp01(normalized), std::memory_order_relaxed);
}

void RevProcessorCore::handleController(int cc, int value, RevOutputSink* out)
{
    const bool learning = normalized_[kRevMidiLearn] > 0.5;
    const RevMidiOutcome r = RevMidiHandleController(map_, learning, normalized_[kRevLearnTarget], cc, value);
    switch (r.kind) {
    case RevMidiOutcome::Kind::Ignored:
        break;
    case RevMidiOutcome::Kind::Learned:
        if (r.stored)
            publishMap();
        // Learning ends even when a full map stored nothing. These values are written directly
        // because applyValue would refuse the learned controller's id.
        normalized_[kRevMidiLearn] = 0.0;
        publish(kRevMidiLearn);
        normalized_[kRevLearnedCc] = Clamp01(cc / 127.0);
        publish(kRevLearnedCc);
        if (out) {
            out->addPoint(kRevMidiLearn, 0.0);
            out->addPoint(kRevLearnedCc, normalized_[kRevLearnedCc]);
        }
        break;
    case RevMidiOutcome::Kind::Played:
        // The point carries the clamped value that was really stored, and nothing is sent if the
        // value was refused.
        if (applyValue(r.targetId, r.value) && out)
            out->addPoint(r.targetId, normalized_[r.targetId]);
        break;
    }
}

void RevProcessorCore::handleMidiCcQueues(const RevParamInput& params, RevOutputSink* out)
{
    // Points of the controller queues in sample order (queue order among equal offsets).
    int32_t queues[kRevMidiCcParamCount];
    // One cursor per queue lets the loop below merge them. With points at 0 and 20 in one queue
    // and at 10 in another, the order is 0, 10, 20.
    int32_t next[kRevMidiCcParamCount];
    int count = 0;
    const int32_t n = params.queueCount();
    // The arrays have a fixed size, so queues beyond that number are left out.
    for (int32_t q = 0; q < n && count < kRevMidiCcParamCount; ++q) {
        if (RevIsMidiCcParam(params.queueId(q)) && params.pointCount(q) > 0) {
            queues[count] = q;
            next[count] = 0;
            ++count;
        }
    }
    for (;;) {
        int best = -1;
        int32_t bestOffset = 0;
        double bestValue = 0.0;
        for (int i = 0; i < count; ++i) {
            int32_t offset = 0;
            double value = 0.0;
            while (next[i] < params.pointCount(queues[i]) && !params.point(queues[i], next[i], offset, value))
                ++next[i];  // unreadable point
            if (next[i] >= params.pointCount(queues[i]))
                continue;
            // The strict comparison lets the earlier queue win when two offsets are equal.
            if (best < 0 || offset < bestOffset) {
                best = i;
                bestOffset = offset;
                bestValue = value;
            }
        }
        if (best < 0)
            break;
        // The cursor moves before the value is tested; otherwise a NaN point would be picked again
        // without end.
        ++next[best];
        if (!std::isfinite(bestValue))
            continue;
        const int cc = params.queueId(queues[best]) - kRevMidiCcParamFirst;
        // Back to the 0 to 127 scale with rounding: 0.5 gives 63.5, which becomes 64.
        const int value = static_cast<int>(std::lround(Clamp01(bestValue) * 127.0));
        handleController(cc, value, out);
    }
}

template <typename Sample>
void RevProcessorCore::processAudio(const Sample* const* in, Sample* const* out, int channels, int32_t n)
{
    // A block of 2500 samples with a scratch of 1024 runs as slices of 1024, 1024 and 452.
    const int32_t cap = static_cast<int32_t>(scratchL_.size());
    float* buffers[2] = {scratchL_.data(), scratchR_.data()};
    for (int32_t start = 0; start < n; start += cap) {
        const int32_t len = std::min(cap, n - start);
        // Each slice is copied in completely before any output is written, so a channel may use
        // one buffer for input and output.
        for (int32_t i = 0; i < len; ++i)
            buffers[0][i] = static_cast<float>(in[0][start + i]);
        if (channels >= 2)
            for (int32_t i = 0; i < len; ++i)
                buffers[1][i] = static_cast<float>(in[1][start + i]);
        // When bypassed, the input goes through the scratch unchanged and the engine doesn't
        // advance.
        if (!bypassed_)
            engine_.render(buffers, channels, len);
        for (int32_t i = 0; i < len; ++i)
            out[0][start + i] = static_cast<Sample>(buffers[0][i]);
        if (channels >= 2)
            for (int32_t i = 0; i < len; ++i)
                out[1][start + i] = static_cast<Sample>(buffers[1][i]);
    }
}

void RevProcessorCore::process(const RevBlock& block)
{
    takePendingState();
    normalized_[kRevLearnTarget] = learnTarget_.load(std::memory_order_relaxed);

    // Parameter changes: the last point of each queue.
    if (block.params) {
        const RevParamInput& p = *block.params;
        const int32_t queues = p.queueCount();
        for (int32_t q = 0; q < queues; ++q) {
            const int32_t id = p.queueId(q);
            // Controller queues are left for handleMidiCcQueues, which needs every point and not
            // just the last.
            if (id < 0 || RevIsMidiCcParam(id))
                continue;
            const int32_t points = p.pointCount(q);
            if (points <= 0)
                continue;
            int32_t offset = 0;
            double value = 0.0;
            if (!p.point(q, points - 1, offset, value))
                continue;
            applyValue(id, value);
        }
    }

    // A call without audio still applies parameter changes, but controller events and meters are
    // skipped.
    if (!block.hasInputBus || !block.hasOutputBus || block.numSamples < 1) {
        rebuildIfDirty();
        return;
    }

    // Controller events: the event list, then controllers mapped to parameter ids.
    if (block.events) {
        // Runs after the parameter changes, so learning switched on in this block already applies
        // to its controllers.
        const int32_t n = block.events->eventCount();
        for (int32_t i = 0; i < n; ++i) {
            int32_t cc = 0, value = 0;
            if (block.events->controller(i, cc, value))
                handleController(cc, value, block.output);
        }
    }
    if (block.params)
        handleMidiCcQueues(*block.params, block.output);

    // Placed after both sources of change and before rendering, so this block is heard with its
    // new settings.
    rebuildIfDirty();

    int channels = std::min(std::min(block.inputChannels, block.outputChannels), 2);
    // The 64-bit buffers win if both kinds are given; with no matching pair nothing is rendered.
    const bool is64 = block.in64 && block.out64;
    if (!is64 && !(block.in32 && block.out32))
        channels = 0;
    if (channels >= 1) {
        // A missing first channel stops rendering, while a missing second one reduces the block to
        // mono.
        const bool ok0 = is64 ? (block.in64[0] && block.out64[0]) : (block.in32[0] && block.out32[0]);
        if (!ok0)
            channels = 0;
        else if (channels == 2 && !(is64 ? (block.in64[1] && block.out64[1]) : (block.in32[1] && block.out32[1])))
            channels = 1;
    }
    if (channels >= 1) {
        if (is64)
            processAudio<double>(block.in64, block.out64, channels, block.numSamples);
        else
            processAudio<float>(block.in32, block.out32, channels, block.numSamples);
    }

    // Read after rendering so the points include this block. They are sent even when no channel
    // could be rendered.
    meters_ = RevMetersOf(engine_);
    if (block.output)
        for (int i = 0; i < kRevMeterCount; ++i)
            block.output->addPoint(RevMeterId(i), RevMeterValue(meters_, i));
}

}  // namespace qelmar::reverb
