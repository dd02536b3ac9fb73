// The maximizer's state stream: the processor's whole read, the controller's prefix read and
// the processor core.
#include "max_processor_core.h"
#include "max_state.h"
#include "fuzz_check.h"

#include <cstring>
#include <vector>

using namespace qelmar;

namespace {

MaxProcessorCore& Core(int which)
{
    static MaxProcessorCore* cores[2] = {nullptr, nullptr};
    if (!cores[which]) {
        cores[which] = new MaxProcessorCore();
        cores[which]->setup(48000.0, 64);
        cores[which]->activate();
    }
    return *cores[which];
}

std::vector<uint8_t> StateOf(const MaxProcessorCore& core)
{
    std::vector<uint8_t> bytes(kMaxStateSize);
    core.writeState(bytes.data());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    double whole[kMaxWritableCount];
    double prefixValues[kMaxWritableCount];
    for (int i = 0; i < kMaxWritableCount; ++i)
        whole[i] = prefixValues[i] = -7.0;
    const bool accepted = MaxReadState(data, size, whole);
    const MaxStatePrefix prefix = MaxReadStatePrefix(data, size, prefixValues);
    FUZZ_CHECK(prefix.count >= 0 && prefix.count <= kMaxWritableCount);
    FUZZ_CHECK(!prefix.complete || (prefix.versionOk && prefix.count == kMaxWritableCount));
    FUZZ_CHECK(accepted == prefix.complete);
    for (int i = 0; i < kMaxWritableCount; ++i) {
        if (accepted)
            FUZZ_CHECK(std::isfinite(whole[i]) && whole[i] == prefixValues[i]);
        else
            FUZZ_CHECK(whole[i] == -7.0);
        if (i < prefix.count)
            FUZZ_CHECK(std::isfinite(prefixValues[i]));
        else
            FUZZ_CHECK(prefixValues[i] == -7.0);
    }

    MaxProcessorCore& core = Core(0);
    const std::vector<uint8_t> old = StateOf(core);
    FUZZ_CHECK(core.setState(data, size) == accepted);
    core.beginBlock();
    const std::vector<uint8_t> now = StateOf(core);
    if (!accepted) {
        FUZZ_CHECK(now == old);
        return 0;
    }
    for (uint32_t id = 0; id < kMaxParamCount; ++id)
        FUZZ_CHECK(fuzz::InUnitRange(core.normalized(id)));

    MaxProcessorCore& copy = Core(1);
    FUZZ_CHECK(copy.setState(now.data(), now.size()));
    copy.beginBlock();
    FUZZ_CHECK(StateOf(copy) == now);
    for (uint32_t id = 0; id < kMaxWritableCount; ++id)
        FUZZ_CHECK(copy.normalized(id) == core.normalized(id));
    return 0;
}
