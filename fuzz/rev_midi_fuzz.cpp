// The reverb's MIDI controller map: learn and play rules on their own, and through the processor
// core with any mix of parameter changes (learn switch, learn target, controller queues) and
// controller events. Records of 4 bytes: kind, a, b, c.
#include "fuzz/fuzz_check.h"
#include "reverb/rev_midi.h"
#include "reverb/rev_processor_core.h"

#include <cstring>
#include <limits>
#include <vector>

using namespace qelmar;
using namespace qelmar::reverb;

namespace {

struct Change {
    int32_t id;
    double value;
};

// Presents each change as a queue of its own with a single point at offset 0, the start of the
// block.
class Params : public RevParamInput {
public:
    std::vector<Change> changes;
    int32_t queueCount() const override { return static_cast<int32_t>(changes.size()); }
    int32_t queueId(int32_t q) const override { return changes[static_cast<size_t>(q)].id; }
    int32_t pointCount(int32_t) const override { return 1; }
    bool point(int32_t q, int32_t, int32_t& offset, double& value) const override
    {
        offset = 0;
        value = changes[static_cast<size_t>(q)].value;
        return true;
    }
};

// Every event in the list is reported as a controller event, and the pair holds the controller
// first and its value second.
class Events : public RevEventInput {
public:
    std::vector<std::pair<int32_t, int32_t>> controllers;
    int32_t eventCount() const override { return static_cast<int32_t>(controllers.size()); }
    bool controller(int32_t index, int32_t& cc, int32_t& value) const override
    {
        cc = controllers[static_cast<size_t>(index)].first;
        value = controllers[static_cast<size_t>(index)].second;
        return true;
    }
};

// Checks what the core sends out: the id must be a known parameter and the value finite.
class Sink : public RevOutputSink {
public:
    void addPoint(int32_t id, double value) override
    {
        FUZZ_CHECK(id >= 0 && id < kRevParamCount);
        FUZZ_CHECK(std::isfinite(value));
    }
};

// Turns two bytes into a parameter value. The top three values of a give NaN, infinity and a huge
// negative number; the rest scale evenly, so a = 127, b = 0 gives 32512 / 65024 = 0.5.
double ValueOf(uint8_t a, uint8_t b)
{
    switch (a) {
    case 0xFF:
        return std::numeric_limits<double>::quiet_NaN();
    case 0xFE:
        return std::numeric_limits<double>::infinity();
    case 0xFD:
        return -1e300;
    default:
        return (a * 256 + b) / 65024.0;  // a little past 1 at the top
    }
}

// Built once and kept, so its map and parameters carry over between records and between inputs,
// while the map in the target below starts fresh for each input.
RevProcessorCore& Core()
{
    static RevProcessorCore* core = [] {
        auto* c = new RevProcessorCore();
        c->setupProcessing(44100.0, 16);
        c->setActive(true);
        return c;
    }();
    return *core;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RevMidiMap map;
    RevProcessorCore& core = Core();
    float left[4] = {0.25f, -0.5f, 0.125f, 0.0f}, right[4] = {-0.25f, 0.5f, 0.0f, 1.0f};
    float outL[4], outR[4];
    const float* in[2] = {left, right};
    float* out[2] = {outL, outR};
    Sink sink;
    // One to three bytes left over at the end do not make a record and are ignored.
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const uint8_t kind = data[i] & 3, a = data[i + 1], b = data[i + 2], c = data[i + 3];
        Params params;
        Events events;
        switch (kind) {
        case 0: {  // the map on its own
            // The inputs go beyond what MIDI can send: the controller runs from -64 to 191 and the
            // value from 0 to 255. The low bit of c also switches learning on. Whatever comes in,
            // the map must stay valid.
            const RevMidiOutcome r = RevMidiHandleController(map, (c & 1) != 0, a / 255.0, b - 64, c);
            FUZZ_CHECK(RevMidiMapValid(map));
            if (r.kind == RevMidiOutcome::Kind::Played)
                FUZZ_CHECK(r.targetId >= kRevMidiFirstTarget && r.targetId <= kRevMidiLastTarget);
            break;
        }
        case 1:
            // An odd c aims at any id from 0 to 255, known or not; an even c moves the learn
            // switch. c is also the low byte of the value.
            params.changes.push_back({(c & 1) ? static_cast<int32_t>(a) : kRevMidiLearn, ValueOf(b, c)});
            break;
        case 2:
            // Negative numbers are reached on both sides: a = 0 gives controller -64, and b = 200
            // becomes the value -56.
            events.controllers.push_back({static_cast<int32_t>(a) - 64, static_cast<int8_t>(b)});
            break;
        case 3:
            // Called directly on the core; the block below then runs with no changes and no
            // events.
            core.setLearnTarget(ValueOf(a, b));
            break;
        }
        // Kind 0 works on the local map alone, so no block is run for it.
        if (kind == 0)
            continue;
        RevBlock block;
        block.params = &params;
        block.events = &events;
        block.output = &sink;
        // Gives 1 to 4 samples, which never exceeds the four-element buffers above.
        block.numSamples = 1 + (c & 3);
        block.hasInputBus = block.hasOutputBus = true;
        block.inputChannels = block.outputChannels = 2;
        block.in32 = in;
        block.out32 = out;
        core.process(block);
        // Checked after every block, so a broken map is caught at the record that caused it.
        FUZZ_CHECK(RevMidiMapValid(core.midiMap()));
        for (int id = 0; id < kRevParamCount; ++id)
            FUZZ_CHECK(std::isfinite(core.normalized(id)) && core.normalized(id) >= 0.0 && core.normalized(id) <= 1.0);
        // Only the samples of this block are read, since the output arrays start out
        // uninitialized.
        for (int32_t s = 0; s < block.numSamples; ++s)
            FUZZ_CHECK(std::isfinite(outL[s]) && std::isfinite(outR[s]));
    }
    return 0;
}
