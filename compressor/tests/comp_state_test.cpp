/*
 * These tests pin the byte format of the compressor's saved state: a known set of values is
 * written with CompWriteState, then read back whole through CompReadState or in part through
 * CompReadStatePrefix. Each test starts from a good stream, and the failure cases then damage or
 * trim a fresh copy of it. The whole reader must be all or nothing, while the prefix reader keeps
 * the values that come before the first gap or bad number.
 */
#include "compressor/comp_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qelmar::compressor {
namespace {

const double kValues[kCompWritableCount] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 1.0, 0.25, 0.0};

std::vector<uint8_t> Stream(const double* values)
{
    std::vector<uint8_t> s(kCompStateSize);
    CompWriteState(values, s.data());
    return s;
}

// Overwrites one value in place at byte 4 + 8 * index. Index 10 covers bytes 84 to 91, so the
// stream must still have its full 92 bytes.
void PutDouble(std::vector<uint8_t>& s, int index, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // Shifting the low byte out first gives little-endian output whatever the byte order of the
    // host.
    for (int b = 0; b < 8; ++b)
        s[4 + 8 * index + b] = static_cast<uint8_t>(bits >> (8 * b));
}

TEST(CompState, LayoutIsLittleEndianVersionThenDoubles)
{
    const std::vector<uint8_t> s = Stream(kValues);
    ASSERT_EQ(s.size(), 92u);
    EXPECT_EQ(s[0], 1);
    EXPECT_EQ(s[1], 0);
    EXPECT_EQ(s[2], 0);
    EXPECT_EQ(s[3], 0);
    // 0.5 = 0x3FE0000000000000, little-endian at the fifth value.
    const uint8_t half[8] = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    EXPECT_EQ(std::memcmp(&s[4 + 8 * 4], half, 8), 0);

    double back[kCompWritableCount] = {};
    ASSERT_TRUE(CompReadState(s.data(), s.size(), back));
    for (int i = 0; i < kCompWritableCount; ++i)
        EXPECT_EQ(back[i], kValues[i]) << i;

    // Extra bytes after the eleventh double must not cause a refusal: this stream has 95 bytes.
    std::vector<uint8_t> longer = s;
    longer.insert(longer.end(), {1, 2, 3});
    ASSERT_TRUE(CompReadState(longer.data(), longer.size(), back));
}

TEST(CompState, RefusedStreamsChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        size_t size;
        int32_t version;
        int badIndex;  // -1: none
        double badValue;
    };
    const Case cases[] = {
        {"empty", 0, 1, -1, 0},        {"three bytes", 3, 1, -1, 0},     {"version only", 4, 1, -1, 0},
        {"ten doubles", 84, 1, -1, 0}, {"one byte short", 91, 1, -1, 0}, {"version 2", 92, 2, -1, 0},
        {"version 0", 92, 0, -1, 0},   {"version -1", 92, -1, -1, 0},    {"NaN first", 92, 1, 0, nan},
        {"NaN last", 92, 1, 10, nan},  {"+inf", 92, 1, 5, inf},          {"-inf", 92, 1, 3, -inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> s = Stream(kValues);
        // The cast to unsigned turns -1 into four 0xFF bytes, so a negative version is tested bit
        // for bit.
        for (int b = 0; b < 4; ++b)
            s[b] = static_cast<uint8_t>(static_cast<uint32_t>(c.version) >> (8 * b));
        if (c.badIndex >= 0)
            PutDouble(s, c.badIndex, c.badValue);
        // Trimming comes last because the edits above index into the full-size stream.
        s.resize(c.size);
        double out[kCompWritableCount];
        // 42 is not among kValues, so even a partial write shows. With NaN last, ten good values
        // precede the bad one and still must not reach the output.
        for (double& v : out)
            v = 42.0;
        EXPECT_FALSE(CompReadState(s.data(), s.size(), out));
        for (double v : out)
            EXPECT_EQ(v, 42.0);
    }
    double out[kCompWritableCount];
    EXPECT_FALSE(CompReadState(nullptr, 92, out));
}

TEST(CompState, PrefixForTheController)
{
    struct Case {
        const char* name;
        size_t size;
        int32_t version;
        int nanIndex;
        bool versionOk;
        int count;
        bool complete;
    };
    // Half a double does not count: 4 + 40 + 4 bytes yield five values. A NaN at index 3 ends the
    // prefix at three, although good values follow it.
    const Case cases[] = {
        {"whole", 92, 1, -1, true, 11, true},
        {"five doubles", 4 + 5 * 8, 1, -1, true, 5, false},
        {"five and a half", 4 + 5 * 8 + 4, 1, -1, true, 5, false},
        {"version only", 4, 1, -1, true, 0, false},
        {"short version", 2, 1, -1, false, 0, false},
        {"version 2", 92, 2, -1, false, 0, false},
        {"NaN at 3", 92, 1, 3, true, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> s = Stream(kValues);
        // One byte is enough here, as the versions used are 1 and 2 and the upper three bytes are
        // already zero.
        s[0] = static_cast<uint8_t>(c.version);
        if (c.nanIndex >= 0)
            PutDouble(s, c.nanIndex, std::numeric_limits<double>::quiet_NaN());
        s.resize(c.size);
        double out[kCompWritableCount] = {};
        const CompStatePrefix p = CompReadStatePrefix(s.data(), s.size(), out);
        EXPECT_EQ(p.versionOk, c.versionOk);
        EXPECT_EQ(p.count, c.count);
        EXPECT_EQ(p.complete, c.complete);
        for (int i = 0; i < p.count; ++i)
            EXPECT_EQ(out[i], kValues[i]);
        for (int i = p.count; i < kCompWritableCount; ++i)
            EXPECT_EQ(out[i], 0.0);
    }
}

}  // namespace
}  // namespace qelmar::compressor
