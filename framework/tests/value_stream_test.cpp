/*
 * Checks the byte layout of the value stream, an int32 version followed by float64 values in
 * little-endian order, and how its readers treat short or non-finite data. The helper builds each
 * stream through the real writer, so the layout test's literal bytes are what ties the format
 * down. The table test then shortens streams and runs the all-or-nothing reader and the prefix
 * reader on the same bytes.
 */
#include "framework/value_stream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace qelmar {
namespace {

std::vector<uint8_t> Stream(int32_t version, const std::vector<double>& values)
{
    std::vector<uint8_t> s(ValueStreamBytes(static_cast<int>(values.size())));
    EXPECT_EQ(WriteValueStream(version, values.data(), static_cast<int>(values.size()), s.data(), s.size()), s.size());
    return s;
}

TEST(ValueStream, LittleEndianLayout)
{
    const auto s = Stream(0x01020304, {1.0, -2.5});
    const std::vector<uint8_t> want = {0x04, 0x03, 0x02, 0x01,                     // version
                                       0,    0,    0,    0,    0, 0, 0xF0, 0x3F,   // 1.0
                                       0,    0,    0,    0,    0, 0, 0x04, 0xC0};  // -2.5
    EXPECT_EQ(s, want);
    EXPECT_EQ(ReadInt32Le(s.data()), 0x01020304);
    EXPECT_EQ(ReadFloat64Le(s.data() + 12), -2.5);
    uint8_t neg[4];
    WriteInt32Le(neg, -2);
    EXPECT_EQ(ReadInt32Le(neg), -2);

    uint8_t small[11];
    const double one = 1.0;
    // One value needs 4 + 8 = 12 bytes, so an 11-byte buffer is the largest that must be refused.
    EXPECT_EQ(WriteValueStream(1, &one, 1, small, sizeof small), 0u);  // too small: nothing written
}

TEST(ValueStream, WholeAndPrefixReads)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<double> values;
        size_t cut;  // bytes removed from the end
        bool whole;  // ReadStreamValues of 3 values
        // Complete values found, at most the 3 requested; prefixFinite counts only those before
        // the first NaN or infinity.
        int prefixWhole;
        int prefixFinite;
    };
    const Case cases[] = {
        {"complete", {0.1, 0.2, 0.3}, 0, true, 3, 3},
        {"extra bytes ignored", {0.1, 0.2, 0.3, 0.4}, 0, true, 3, 3},
        {"one byte short", {0.1, 0.2, 0.3}, 1, false, 2, 2},
        {"version only", {}, 0, false, 0, 0},
        {"nan in the middle", {0.1, nan, 0.3}, 0, false, 3, 1},
        {"infinity first", {-inf, 0.2, 0.3}, 0, false, 3, 0},
        {"nan after the end is cut off", {0.1, 0.2, nan}, 8, false, 2, 2},
    };
    for (const Case& c : cases) {
        auto s = Stream(7, c.values);
        // One byte short leaves 4 + 24 - 1 = 27 bytes, which still holds two complete values.
        s.resize(s.size() - c.cut);
        int32_t version = 0;
        ASSERT_TRUE(ReadStreamVersion(s.data(), s.size(), version));
        EXPECT_EQ(version, 7);
        // The -7 filler reveals writes: a failed whole read must leave all three slots untouched.
        double whole[3] = {-7, -7, -7};
        EXPECT_EQ(ReadStreamValues(s.data(), s.size(), 3, whole), c.whole) << c.name;
        double prefix[3] = {-7, -7, -7};
        const StreamPrefix p = ReadStreamPrefix(s.data(), s.size(), 3, prefix);
        EXPECT_EQ(p.whole, c.prefixWhole) << c.name;
        EXPECT_EQ(p.finite, c.prefixFinite) << c.name;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(whole[i], c.whole ? c.values[i] : -7.0) << c.name << " " << i;
            // Indexing happens only below p.finite, so cases with fewer than three values are not
            // read past their end.
            EXPECT_EQ(prefix[i], i < p.finite ? c.values[i] : -7.0) << c.name << " " << i;
        }
    }
    int32_t version = 0;
    const uint8_t three[3] = {1, 0, 0};
    EXPECT_FALSE(ReadStreamVersion(three, 3, version));
    EXPECT_FALSE(ReadStreamVersion(nullptr, 8, version));
    double v[1];
    // Twelve bytes would be enough for one value, so only the null pointer can cause this refusal.
    EXPECT_FALSE(ReadStreamValues(nullptr, 12, 1, v));
    EXPECT_EQ(ReadStreamPrefix(three, 3, 1, v).whole, 0);
}

}  // namespace
}  // namespace qelmar
