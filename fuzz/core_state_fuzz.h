// A plug-in's state stream: the processor's whole read, the controller's prefix read and the
// processor core. T names the core type, the sizes and the two readers.
#pragma once

#include "fuzz/fuzz_check.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qelmar::fuzz {

// Holds two cores for each T, built on first use and kept for the whole run, so core 0 meets a new
// input with the state that earlier ones left. Each is set up before it is activated, and that
// happens once.
template <class T>
typename T::Core& Core(int which)
{
    static typename T::Core* cores[2] = {nullptr, nullptr};
    if (!cores[which]) {
        cores[which] = new typename T::Core();
        cores[which]->setup(48000.0, 64);
        cores[which]->activate();
    }
    return *cores[which];
}

template <class T>
std::vector<uint8_t> StateOf(const typename T::Core& core)
{
    std::vector<uint8_t> bytes(T::kStateSize);
    core.writeState(bytes.data());
    return bytes;
}

// One input through the state readers and the processor core of the plug-in T describes.
template <class T>
int FuzzCoreState(const uint8_t* data, size_t size)
{
    double whole[T::kWritable];
    double prefixValues[T::kWritable];
    // -7.0 marks a slot that no reader has written; the checks below look for it where nothing
    // should have been stored.
    for (int i = 0; i < T::kWritable; ++i)
        whole[i] = prefixValues[i] = -7.0;
    const bool accepted = T::Read(data, size, whole);
    const auto prefix = T::ReadPrefix(data, size, prefixValues);
    FUZZ_CHECK(prefix.count >= 0 && prefix.count <= T::kWritable);
    FUZZ_CHECK(!prefix.complete || (prefix.versionOk && prefix.count == T::kWritable));
    // The two readers must agree: the whole read accepts a stream exactly when the prefix read
    // calls it complete.
    FUZZ_CHECK(accepted == prefix.complete);
    for (int i = 0; i < T::kWritable; ++i) {
        if (accepted)
            FUZZ_CHECK(std::isfinite(whole[i]) && whole[i] == prefixValues[i]);
        else
            FUZZ_CHECK(whole[i] == -7.0);
        if (i < prefix.count)
            FUZZ_CHECK(std::isfinite(prefixValues[i]));
        else
            FUZZ_CHECK(prefixValues[i] == -7.0);
    }

    typename T::Core& core = Core<T>(0);
    // Taken before setState, since a refused stream must leave the core writing the same bytes as
    // before.
    const std::vector<uint8_t> old = StateOf<T>(core);
    FUZZ_CHECK(core.setState(data, size) == accepted);
    core.beginBlock();
    const std::vector<uint8_t> now = StateOf<T>(core);
    if (!accepted) {
        FUZZ_CHECK(now == old);
        return 0;
    }
    for (uint32_t id = 0; id < T::kParams; ++id)
        FUZZ_CHECK(fuzz::InUnitRange(core.normalized(id)));

    // Round trip: the state core 0 now writes is loaded into core 1, which must accept it, write
    // identical bytes and report equal normalized values.
    typename T::Core& copy = Core<T>(1);
    FUZZ_CHECK(copy.setState(now.data(), now.size()));
    copy.beginBlock();
    FUZZ_CHECK(StateOf<T>(copy) == now);
    for (uint32_t id = 0; id < T::kWritable; ++id)
        FUZZ_CHECK(copy.normalized(id) == core.normalized(id));
    return 0;
}

}  // namespace qelmar::fuzz
