// Rendering allocates nothing once the core is set up, whatever the parameters and blocks.
#include "compressor/comp_processor_core.h"
#include "framework/tests/alloc_counter.h"

#include <gtest/gtest.h>

#include <vector>

namespace qelmar::compressor {
namespace {

TEST(CompProcessorCore, ProcessDoesNotAllocate)
{
    // Checked first, because a count of 0 means nothing if the counter does not notice
    // allocations.
    ASSERT_TRUE(test::AllocationCounterWorks());
    CompProcessorCore core;
    ASSERT_TRUE(core.setup(48000, 256));
    std::vector<float> in0(3000, 0.4f), in1(3000, -0.4f), sc0(3000, 0.9f), out0(3000), out1(3000);
    std::vector<double> d0(3000, 0.7), d1(3000, -0.2), dOut0(3000), dOut1(3000);
    std::vector<uint8_t> state(kCompStateSize);
    core.writeState(state.data());
    const float* in[2] = {in0.data(), in1.data()};
    float* out[2] = {out0.data(), out1.data()};
    const float* sc[1] = {sc0.data()};
    const double* din[2] = {d0.data(), d1.data()};
    double* dout[2] = {dOut0.data(), dOut1.data()};
    CompBuses<float> b{in, 2, out, 2, sc, 1};
    CompBuses<double> bd{din, 2, dout, 2, din, 2};
    const int32_t sizes[] = {1, 7, 100, 256, 3000};  // 3000 > capacity: sliced

    // The vectors and the core's setup come before this line, so only state, parameter and render
    // calls are counted.
    const test::AllocationCounter counter;
    uint32_t seed = 1;
    for (int k = 0; k < 60; ++k) {
        if (k % 9 == 0)
            ASSERT_TRUE(core.setState(state.data(), state.size()));
        core.beginBlock();
        for (uint32_t id = 0; id < kCompParamCount; ++id) {
            // Repeatable pseudo-random values: the shift leaves 24 bits, and dividing by 2^24 - 1
            // maps them to 0 through 1.
            seed = seed * 1664525u + 1013904223u;
            core.setParameter(id, (seed >> 8) / 16777215.0);
        }
        // Sizes repeat every 5 passes and sample types every 2, so each size is rendered in both
        // types.
        const int32_t n = sizes[k % 5];
        if (k % 2)
            core.process(b, n, k % 3 != 0);
        else
            core.process(bd, n, true);
    }
    EXPECT_EQ(counter.count(), 0);
    // The 3000-sample blocks must not have enlarged the buffers.
    EXPECT_EQ(core.blockCapacity(), 256);
}

}  // namespace
}  // namespace qelmar::compressor
