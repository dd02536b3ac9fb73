/*
 * Pins the byte layout of the saved state and the two ways of reading it back. The full reader
 * takes a stream whole or refuses it without touching the caller's values; the prefix reader also
 * accepts a stream cut short and reports how many complete values it found. Streams are assembled
 * by hand here, so writer and readers are each checked against the layout and not merely against
 * each other.
 */
#include "maximizer/max_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qelmar::maximizer {
namespace {

std::vector<uint8_t> Stream(int32_t version, const std::vector<double>& values)
{
    std::vector<uint8_t> s(4 + 8 * values.size());
    std::memcpy(s.data(), &version, 4);  // x86: little-endian, as IBStream writes
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(s.data() + 4 + 8 * i, &values[i], 8);
    return s;
}

const std::vector<double> kValues = {0.1, 0.2, 0.3, 0.4, 0.5, 0.0, 1.0};

TEST(MaxState, WritesVersionAndSevenLittleEndianDoubles)
{
    uint8_t out[kMaxStateSize];
    MaxWriteState(kValues.data(), out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + kMaxStateSize), Stream(1, kValues));
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1] | out[2] | out[3], 0);
    // 0.5 = 0x3FE0000000000000, lowest byte first.
    EXPECT_EQ(out[4 + 8 * 4 + 7], 0x3F);
    EXPECT_EQ(out[4 + 8 * 4 + 6], 0xE0);
}

TEST(MaxState, ReadRefusesWholeStreams)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"three bytes", {1, 0, 0}},
        {"version only", Stream(1, {})},
        {"59 bytes",
         [] {
             auto s = Stream(1, kValues);
             s.pop_back();
             return s;
         }()},
        {"version 2", Stream(2, kValues)},
        {"version 0", Stream(0, kValues)},
        {"version -1", Stream(-1, kValues)},
    };
    // Each of the seven positions gets NaN and both infinities, so a check that skips the first or
    // last value would be caught.
    for (int i = 0; i < kMaxWritableCount; ++i) {
        for (double bad : {nan, inf, -inf}) {
            auto v = kValues;
            v[i] = bad;
            cases.push_back({"non-finite", Stream(1, v)});
        }
    }
    for (const Case& c : cases) {
        // 9 is no valid normalized value. Finding it everywhere afterwards shows that the good
        // values ahead of a bad one were not stored either.
        double values[kMaxWritableCount] = {9, 9, 9, 9, 9, 9, 9};
        EXPECT_FALSE(MaxReadState(c.bytes.data(), c.bytes.size(), values)) << c.what;
        for (double v : values)
            EXPECT_EQ(v, 9.0) << c.what;
    }
    double values[kMaxWritableCount];
    // The length alone would be acceptable, so the null pointer has to be the reason for refusal.
    EXPECT_FALSE(MaxReadState(nullptr, 60, values));
}

TEST(MaxState, ReadAcceptsAndClamps)
{
    // Finite values outside 0..1 are pulled to the nearer end, -0.5 to 0 and 1.5 to 1, while
    // non-finite ones refuse the stream.
    auto s = Stream(1, {-0.5, 0.2, 1.5, 0.4, 0.5, 0.0, 1.0});
    s.push_back(0xAB);  // trailing bytes are not ours
    double values[kMaxWritableCount];
    ASSERT_TRUE(MaxReadState(s.data(), s.size(), values));
    const double want[] = {0.0, 0.2, 1.0, 0.4, 0.5, 0.0, 1.0};
    for (int i = 0; i < kMaxWritableCount; ++i)
        EXPECT_EQ(values[i], want[i]);
}

// The count is the number of whole doubles after the version: 28 bytes give (28 - 4) / 8 = 3, and
// 59 bytes give 6 with 7 bytes left over. Two bytes cannot hold a version, so that is reported as
// not ok.
TEST(MaxState, ControllerPrefix)
{
    struct Case {
        std::vector<uint8_t> bytes;
        bool versionOk;
        int count;
        bool complete;
    };
    auto nanAt5 = kValues;
    // Five good values precede the NaN, yet the count must be 0, with the version still reported
    // as ok.
    nanAt5[5] = std::nan("");
    const auto full = Stream(1, kValues);
    const Case cases[] = {
        {std::vector<uint8_t>(full.begin(), full.begin() + 28), true, 3, false},  // ids 0..2
        {std::vector<uint8_t>(full.begin(), full.begin() + 59), true, 6, false},
        {full, true, 7, true},
        {Stream(2, kValues), false, 0, false},
        {Stream(1, nanAt5), true, 0, false},  // refused as a whole, nothing applied
        {{1, 0}, false, 0, false},
    };
    for (const Case& c : cases) {
        double values[kMaxWritableCount] = {};
        const MaxStatePrefix r = MaxReadStatePrefix(c.bytes.data(), c.bytes.size(), values);
        EXPECT_EQ(r.versionOk, c.versionOk) << c.bytes.size();
        EXPECT_EQ(r.count, c.count) << c.bytes.size();
        EXPECT_EQ(r.complete, c.complete) << c.bytes.size();
        // Values past the count are not part of the result, so the comparison stops there.
        for (int i = 0; i < r.count; ++i)
            EXPECT_EQ(values[i], kValues[i]);
    }
}

}  // namespace
}  // namespace qelmar::maximizer
