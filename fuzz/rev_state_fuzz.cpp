// The reverb's state stream: the processor's whole read, the controller's prefix read and the
// processor core (values and the MIDI controller map).
#include "fuzz/fuzz_check.h"
#include "reverb/rev_processor_core.h"
#include "reverb/rev_state.h"

#include <cstring>
#include <vector>

using namespace qelmar;
using namespace qelmar::reverb;

namespace {

// Builds each of the two cores on first use and hands back the same object afterwards, so a core
// still holds the state of the last accepted input when the next one arrives. The index must be 0
// or 1.
RevProcessorCore& Core(int which)
{
    static RevProcessorCore* cores[2] = {nullptr, nullptr};
    if (!cores[which]) {
        cores[which] = new RevProcessorCore();
        cores[which]->setupProcessing(48000.0, 64);
        cores[which]->setActive(true);
    }
    return *cores[which];
}

std::vector<uint8_t> StateOf(const RevProcessorCore& core)
{
    // Zero-filled at the maximum size and returned uncut, so comparing two results also compares
    // the bytes past kRevStateV2Size.
    std::vector<uint8_t> bytes(kRevStateMaxSize);
    FUZZ_CHECK(core.getState(bytes.data(), bytes.size()) == kRevStateV2Size);
    return bytes;
}

// An empty block: takes a handed-over state as the audio thread does.
void TakeState(RevProcessorCore& core)
{
    core.process(RevBlock{});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    RevStateData whole;
    // A marker: if it is still there after a refused read, the reader has left the version alone.
    whole.version = -3;
    const bool accepted = RevReadState(data, size, whole);
    int32_t ids[kRevStateV2ValueCount];
    double values[kRevStateV2ValueCount];
    // Both markers lie outside what a read entry may hold (ids start at 0), so the loop below can
    // tell filled entries from untouched ones.
    for (int i = 0; i < kRevStateV2ValueCount; ++i) {
        ids[i] = -1;
        values[i] = -7.0;
    }
    const RevStatePrefix prefix = RevReadStatePrefix(data, size, ids, values);
    FUZZ_CHECK(accepted == prefix.complete);
    FUZZ_CHECK(prefix.count >= 0 && prefix.count <= kRevStateV2ValueCount);
    for (int i = 0; i < kRevStateV2ValueCount; ++i) {
        if (i < prefix.count)
            FUZZ_CHECK(std::isfinite(values[i]) && ids[i] >= 0 && ids[i] < kRevParamCount);
        else
            FUZZ_CHECK(values[i] == -7.0 && ids[i] == -1);
    }
    if (accepted) {
        FUZZ_CHECK(whole.valueCount == prefix.count);
        for (int i = 0; i < whole.valueCount; ++i)
            FUZZ_CHECK(fuzz::InUnitRange(whole.values[i]) && whole.ids[i] == ids[i]);
        FUZZ_CHECK(!whole.hasMap || RevMidiMapValid(whole.map));
    } else {
        FUZZ_CHECK(whole.version == -3);
    }

    RevProcessorCore& core = Core(0);
    // Taken before setState: a refused stream must leave these bytes the same, even after a block
    // has run.
    const std::vector<uint8_t> old = StateOf(core);
    FUZZ_CHECK(core.setState(data, size) == accepted);
    TakeState(core);
    const std::vector<uint8_t> now = StateOf(core);
    if (!accepted) {
        FUZZ_CHECK(now == old);
        return 0;
    }
    for (int id = 0; id < kRevParamCount; ++id)
        FUZZ_CHECK(fuzz::InUnitRange(core.normalized(id)));
    FUZZ_CHECK(RevMidiMapValid(core.midiMap()));

    // Round trip: a second core with its own history must reach the same bytes from the first
    // one's output.
    RevProcessorCore& copy = Core(1);
    FUZZ_CHECK(copy.setState(now.data(), now.size()));
    TakeState(copy);
    FUZZ_CHECK(StateOf(copy) == now);
    return 0;
}
