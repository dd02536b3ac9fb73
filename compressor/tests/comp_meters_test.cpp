/*
 * Pins down how a block of six meter readings travels: packed into 24 bytes, checked when it
 * arrives as a message, and kept in a cache that one thread writes while another reads. The tests
 * share one sample block with distinct values, so a field packed into the wrong place shows up.
 * The send interval computed from the sample rate is tested apart from that path.
 */
#include "compressor/comp_meters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace qelmar::compressor {
namespace {

CompMeterBlock Sample()
{
    CompMeterBlock b;
    b.inputPeakDb = -3.5f;
    b.inputRmsDb = -12.25f;
    b.outputPeakDb = -6.0f;
    b.outputRmsDb = -15.5f;
    b.heldOutputPeakDb = -5.75f;
    b.sampleRateHz = 96000.0f;
    return b;
}

TEST(CompMeters, BlockBytes)
{
    const CompMeterBlock fresh;
    EXPECT_EQ(fresh.inputPeakDb, -120.0f);
    EXPECT_EQ(fresh.heldOutputPeakDb, -120.0f);
    EXPECT_EQ(fresh.sampleRateHz, 48000.0f);

    uint8_t bytes[24];
    CompMeterBlockToBytes(Sample(), bytes);
    // -6.0f = 0xC0C00000 at offset 8, 96000.0f = 0x47BB8000 at offset 20.
    const uint8_t minus6[4] = {0x00, 0x00, 0xC0, 0xC0};
    const uint8_t rate[4] = {0x00, 0x80, 0xBB, 0x47};
    EXPECT_EQ(std::memcmp(bytes + 8, minus6, 4), 0);
    EXPECT_EQ(std::memcmp(bytes + 20, rate, 4), 0);
    const CompMeterBlock back = CompMeterBlockFromBytes(bytes);
    EXPECT_EQ(back.inputRmsDb, -12.25f);
    EXPECT_EQ(back.heldOutputPeakDb, -5.75f);
    EXPECT_EQ(back.sampleRateHz, 96000.0f);
}

TEST(CompMeters, Period)
{
    struct Case {
        double fs;
        int32_t period;
    };
    // The period is 0.033 s of samples as a whole number: 44100 * 0.033 = 1455.3 gives 1455. Rates
    // below 8000 Hz, including zero, negatives and NaN, give the 8000 Hz value, 264.
    const Case cases[] = {{44100, 1455}, {48000, 1584}, {96000, 3168}, {8000, 264},
                          {4000, 264},   {0, 264},      {-1, 264},     {NAN, 264}};
    for (const Case& c : cases)
        EXPECT_EQ(CompMeterPeriod(c.fs), c.period) << c.fs;
    // A rate whose product exceeds int32_t must not wrap to zero or a negative period.
    EXPECT_GT(CompMeterPeriod(1e300), 0);
}

TEST(CompMeters, MessageChecks)
{
    // One byte longer than a block, so the 25-byte case still points at real storage.
    uint8_t bytes[25] = {};
    CompMeterBlockToBytes(Sample(), bytes);
    struct Case {
        const char* id;
        const void* data;
        uint32_t size;
        bool ok;
    };
    const Case cases[] = {
        {"qelmar.comp.meters", bytes, 24, true},    {"qelmar.comp.meters", bytes, 23, false},
        {"qelmar.comp.meters", bytes, 25, false},   {"qelmar.comp.meters", bytes, 0, false},
        {"qelmar.comp.meters", nullptr, 24, false}, {"qelmar.meter", bytes, 24, false},
        {"qelmar.comp.meters.x", bytes, 24, false}, {nullptr, bytes, 24, false},
    };
    for (const Case& c : cases) {
        // A fresh block per case shows that a refused message leaves the output at its -120
        // defaults.
        CompMeterBlock out;
        EXPECT_EQ(CompParseMeterMessage(c.id, c.data, c.size, out), c.ok) << (c.id ? c.id : "null") << c.size;
        if (c.ok)
            EXPECT_EQ(out.outputPeakDb, -6.0f);
        else
            EXPECT_EQ(out.outputPeakDb, -120.0f);
    }
}

TEST(CompMeters, CacheReadsOnlyAfterFirstBlock)
{
    CompMeterCache cache;
    CompMeterBlock out;
    out.inputPeakDb = 7.0f;
    EXPECT_FALSE(cache.read(out));
    EXPECT_EQ(out.inputPeakDb, 7.0f);
    cache.store(Sample());
    for (int i = 0; i < 3; ++i) {
        CompMeterBlock again;
        // Reading does not consume the block, so one store serves repeated reads.
        ASSERT_TRUE(cache.read(again));
        EXPECT_EQ(again.inputPeakDb, -3.5f);
    }
}

TEST(CompMeters, CacheHasNoTornBlocks)
{
    CompMeterCache cache;
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            CompMeterBlock b;
            const float v = static_cast<float>(i % 97);
            // Six equal fields make a mixed block visible, since consecutive stores carry
            // different values.
            b.inputPeakDb = b.inputRmsDb = b.outputPeakDb = b.outputRmsDb = b.heldOutputPeakDb = b.sampleRateHz = v;
            cache.store(b);
        }
    });
    for (int i = 0; i < 20000; ++i) {
        CompMeterBlock b;
        if (cache.read(b)) {
            ASSERT_EQ(b.inputPeakDb, b.sampleRateHz);
            ASSERT_EQ(b.outputRmsDb, b.sampleRateHz);
        }
    }
    writer.join();
}

}  // namespace
}  // namespace qelmar::compressor
