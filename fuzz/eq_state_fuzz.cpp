// The equalizer's state stream: the reader (processor and controller) and the processor core.
#include "eq/eq_processor_core.h"
#include "eq/eq_state.h"
#include "fuzz/fuzz_check.h"

#include <cstring>
#include <vector>

using namespace qelmar;
using namespace qelmar::eq;

namespace {

// Two cores made on first use and kept between inputs: core 0 takes the fuzzed stream, core 1
// takes what core 0 writes. Setup comes before activation.
EqProcessorCore& Core(int which)
{
    static EqProcessorCore* cores[2] = {nullptr, nullptr};
    if (!cores[which]) {
        cores[which] = new EqProcessorCore();
        cores[which]->setupProcessing(48000.0, 64);
        cores[which]->setActive(true);
    }
    return *cores[which];
}

// Also checks that getState fills exactly kEqStateBytes, so two results can be compared byte for
// byte.
std::vector<uint8_t> StateOf(EqProcessorCore& core)
{
    std::vector<uint8_t> bytes(kEqStateBytes);
    FUZZ_CHECK(core.getState(bytes.data(), bytes.size()) == kEqStateBytes);
    return bytes;
}

// One empty block, as a host runs it: takes a handed-over state and publishes it.
void TakeState(EqProcessorCore& core)
{
    core.beginBlock();
    core.process(static_cast<const float* const*>(nullptr), 0, nullptr, 0, 0, false);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    EqStateValues out;
    // The pattern fills the whole struct, so the memcmp below can show that a refused read changed
    // nothing in it.
    std::memset(&out, 0x5A, sizeof out);
    EqStateValues before = out;
    const EqStateError error = EqReadState(data, size, out);
    if (error == EqStateError::None) {
        FUZZ_CHECK(out.count == EqStateValueCount(out.version) && out.count > 0);
        for (int i = 0; i < out.count; ++i)
            FUZZ_CHECK(std::isfinite(out.values[i]));
    } else {
        FUZZ_CHECK(std::memcmp(&out, &before, sizeof out) == 0);
    }

    EqProcessorCore& core = Core(0);
    const std::vector<uint8_t> old = StateOf(core);
    const bool accepted = core.setState(data, size);
    // The core and the plain reader must give the same verdict on the same bytes.
    FUZZ_CHECK(accepted == (error == EqStateError::None));
    // Runs on refusal too, so the comparison below would also catch a refused state that only
    // shows up once a block has run.
    TakeState(core);
    const std::vector<uint8_t> now = StateOf(core);
    if (!accepted) {
        FUZZ_CHECK(now == old);
        return 0;
    }
    // Walks all the parameter slots, while the comparison at the end goes through EqStateIds and
    // covers only the ids listed there.
    for (int id = 0; id < kEqParamSlots; ++id)
        FUZZ_CHECK(fuzz::InUnitRange(core.normalized(static_cast<uint32_t>(id))));

    // What was accepted writes a stream that reads back to the same values.
    EqProcessorCore& copy = Core(1);
    FUZZ_CHECK(copy.setState(now.data(), now.size()));
    TakeState(copy);
    FUZZ_CHECK(StateOf(copy) == now);
    for (int i = 0; i < kEqStateMaxValues; ++i)
        FUZZ_CHECK(copy.normalized(EqStateIds[i]) == core.normalized(EqStateIds[i]));
    return 0;
}
