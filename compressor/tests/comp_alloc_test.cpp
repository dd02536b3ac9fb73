// Counts heap allocations of the whole test program to show that rendering makes none.
#include "comp_processor_core.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size)
{
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace qelmar {
namespace {

TEST(CompProcessorCore, ProcessDoesNotAllocate)
{
    CompProcessorCore core;
    ASSERT_TRUE(core.setup(48000, 256));
    std::vector<float> in0(3000, 0.4f), in1(3000, -0.4f), sc0(3000, 0.9f), out0(3000), out1(3000);
    std::vector<uint8_t> state(kCompStateSize);
    core.writeState(state.data());
    const float* in[2] = {in0.data(), in1.data()};
    float* out[2] = {out0.data(), out1.data()};
    const float* sc[1] = {sc0.data()};
    CompBuses<float> b{in, 2, out, 2, sc, 1};

    const long probe = gAllocations.load();
    ::operator delete(::operator new(16));
    ASSERT_GT(gAllocations.load(), probe) << "allocation counter not installed";

    const long before = gAllocations.load();
    for (int k = 0; k < 20; ++k) {
        ASSERT_TRUE(core.setState(state.data(), state.size()));
        core.beginBlock();
        core.setParameter(kCompExtSidechain, k % 2);
        core.setParameter(kCompAttack, 0.01 * k);
        core.process(b, k % 2 ? 3000 : 100, true);  // 3000 > capacity: sliced
    }
    EXPECT_EQ(gAllocations.load(), before);
    EXPECT_EQ(core.blockCapacity(), 256);
}

}  // namespace
}  // namespace qelmar
