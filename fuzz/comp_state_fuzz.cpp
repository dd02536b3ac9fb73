// The compressor's state stream: the processor's whole read, the controller's prefix read and
// the processor core.
#include "comp_processor_core.h"
#include "comp_state.h"
#include "fuzz_check.h"

#include <cstring>
#include <vector>

using namespace qelmar;

namespace {

CompProcessorCore& Core(int which)
{
    static CompProcessorCore* cores[2] = {nullptr, nullptr};
    if (!cores[which]) {
        cores[which] = new CompProcessorCore();
        cores[which]->setup(48000.0, 64);
        cores[which]->activate();
    }
    return *cores[which];
}

std::vector<uint8_t> StateOf(const CompProcessorCore& core)
{
    std::vector<uint8_t> bytes(kCompStateSize);
    core.writeState(bytes.data());
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    double whole[kCompWritableCount];
    double prefixValues[kCompWritableCount];
    for (int i = 0; i < kCompWritableCount; ++i)
        whole[i] = prefixValues[i] = -7.0;
    const bool accepted = CompReadState(data, size, whole);
    const CompStatePrefix prefix = CompReadStatePrefix(data, size, prefixValues);
    FUZZ_CHECK(prefix.count >= 0 && prefix.count <= kCompWritableCount);
    FUZZ_CHECK(!prefix.complete || (prefix.versionOk && prefix.count == kCompWritableCount));
    FUZZ_CHECK(accepted == prefix.complete);
    for (int i = 0; i < kCompWritableCount; ++i) {
        if (accepted)
            FUZZ_CHECK(std::isfinite(whole[i]) && whole[i] == prefixValues[i]);
        else
            FUZZ_CHECK(whole[i] == -7.0);
        if (i < prefix.count)
            FUZZ_CHECK(std::isfinite(prefixValues[i]));
        else
            FUZZ_CHECK(prefixValues[i] == -7.0);
    }

    CompProcessorCore& core = Core(0);
    const std::vector<uint8_t> old = StateOf(core);
    FUZZ_CHECK(core.setState(data, size) == accepted);
    core.beginBlock();
    const std::vector<uint8_t> now = StateOf(core);
    if (!accepted) {
        FUZZ_CHECK(now == old);
        return 0;
    }
    for (uint32_t id = 0; id < kCompParamCount; ++id)
        FUZZ_CHECK(fuzz::InUnitRange(core.normalized(id)));

    CompProcessorCore& copy = Core(1);
    FUZZ_CHECK(copy.setState(now.data(), now.size()));
    copy.beginBlock();
    FUZZ_CHECK(StateOf(copy) == now);
    for (uint32_t id = 0; id < kCompWritableCount; ++id)
        FUZZ_CHECK(copy.normalized(id) == core.normalized(id));
    return 0;
}
