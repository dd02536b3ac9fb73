/*
 * Pins down the saved-state format from both sides: a little-endian 32-bit version, then 8-byte
 * doubles in the order of EqStateIds. The writer is checked at fixed byte offsets, then writer and
 * reader are joined in a round trip. After that, Stream builds inputs without EqWriteState, so the
 * reader faces older versions and malformed data on its own. A refused read must leave its output
 * as it was.
 */
#include "eq/eq_state.h"

#include "eq/eq_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qelmar::eq {
namespace {

// The version and the number of values are independent, so a case can pair a version with too few
// values. Each position gets a different value, so a read shifted by one slot shows up.
std::vector<uint8_t> Stream(int32_t version, int values, double fill = 0.25)
{
    std::vector<uint8_t> s(4 + 8 * static_cast<size_t>(values));
    WriteInt32Le(s.data(), version);
    for (int i = 0; i < values; ++i)
        WriteFloat64Le(s.data() + 4 + 8 * i, fill + i * 0.001);
    return s;
}

TEST(EqState, WritesDefaultsInStreamOrder)
{
    double table[kEqParamSlots];
    for (uint32_t id = 0; id < kEqParamSlots; ++id)
        table[id] = EqDefaultNormalized(id);
    table[104] = 1.0;  // band 1 mute
    table[119] = 0.75;
    uint8_t out[900];
    // 4 version bytes plus 100 values of 8 bytes make 804.
    ASSERT_EQ(EqWriteState(table, out, sizeof out), 804u);
    const uint8_t version[4] = {4, 0, 0, 0};
    EXPECT_EQ(std::memcmp(out, version, 4), 0);
    // Value 2 (band 1 frequency) and value 41 (bypass), at offsets of the layout.
    EXPECT_NEAR(ReadFloat64Le(out + 4 + 8 * 2), 0.0587, 1e-4);
    EXPECT_EQ(ReadFloat64Le(out + 324), 0.5);                                   // output_db
    EXPECT_EQ(ReadFloat64Le(out + 332), 0.0);                                   // bypass
    EXPECT_NEAR(ReadFloat64Le(out + 340 + 8 * 4), 0.47542833597856243, 1e-15);  // id 44
    // 676 = 4 + 8 * 84, the first value that version 4 adds to the 84 of version 3.
    EXPECT_EQ(ReadFloat64Le(out + 676), 1.0);                                   // id 104
    EXPECT_EQ(ReadFloat64Le(out + 796), 0.75);                                  // id 119
    // Little-endian bytes of 0.5 (0x3FE0000000000000).
    const uint8_t half[8] = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    EXPECT_EQ(std::memcmp(out + 324, half, 8), 0);
    // One byte too little room returns 0.
    EXPECT_EQ(EqWriteState(table, out, 803), 0u);
}

TEST(EqState, RoundTrip)
{
    double table[kEqParamSlots] = {};
    for (int i = 0; i < kEqStateMaxValues; ++i)
        table[EqStateIds[i]] = (i + 1) / 128.0;
    uint8_t out[kEqStateBytes];
    EqWriteState(table, out, sizeof out);
    EqStateValues v;
    ASSERT_EQ(EqReadState(out, sizeof out, v), EqStateError::None);
    EXPECT_EQ(v.version, 4);
    ASSERT_EQ(v.count, 100);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(v.values[i], table[EqStateIds[i]]) << i;
}

TEST(EqState, OlderVersionsArePrefixes)
{
    // The last ids do not rise with the version (101, then 79) because stream order follows
    // EqStateIds, not the id. A new version may only append to that table, or older streams would
    // load into the wrong parameters.
    struct {
        int32_t version;
        int count;
        uint32_t lastId;
    } cases[] = {{1, 42, 101}, {2, 82, 79}, {3, 84, 103}, {4, 100, 119}};
    for (const auto& c : cases) {
        EXPECT_EQ(EqStateValueCount(c.version), c.count);
        EXPECT_EQ(EqStateIds[c.count - 1], c.lastId);
        std::vector<uint8_t> s = Stream(c.version, c.count);
        s.push_back(0xFF);  // trailing bytes are not read
        EqStateValues v;
        ASSERT_EQ(EqReadState(s.data(), s.size(), v), EqStateError::None) << c.version;
        EXPECT_EQ(v.count, c.count);
        EXPECT_EQ(v.values[c.count - 1], 0.25 + (c.count - 1) * 0.001);
    }
}

TEST(EqState, Refusals)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        EqStateError error;
    };
    std::vector<Case> cases = {
        {"empty", {}, EqStateError::Short},
        {"three bytes", {4, 0, 0}, EqStateError::Short},
        {"version 0", Stream(0, 100), EqStateError::Version},
        {"version 5", Stream(5, 100), EqStateError::Version},
        {"version -1", Stream(-1, 100), EqStateError::Version},
        {"version 4 cut after 99", Stream(4, 99), EqStateError::Short},
        {"version 1 one byte short", Stream(1, 42), EqStateError::Short},
        {"version 3 only", Stream(3, 0), EqStateError::Short},
    };
    // Index 6 is the "version 1 one byte short" case, cut here from 340 bytes to 339; inserting a
    // case before it means changing this index.
    cases[6].bytes.pop_back();
    for (double bad : {nan, inf, -inf}) {
        // First, second and last value, plus 41, where version 1 ends.
        for (int at : {0, 1, 41, 99}) {
            Case c{"not finite", Stream(4, 100), EqStateError::NotFinite};
            WriteFloat64Le(c.bytes.data() + 4 + 8 * at, bad);
            cases.push_back(c);
        }
    }
    for (const Case& c : cases) {
        EqStateValues v;
        // Marker values that must survive the refusal, even when the bad number is the very last
        // one in the stream.
        v.version = 77;
        v.count = 3;
        v.values[0] = 0.125;
        EXPECT_EQ(EqReadState(c.bytes.data(), c.bytes.size(), v), c.error) << c.name;
        EXPECT_EQ(v.version, 77) << c.name;
        EXPECT_EQ(v.count, 3);
        EXPECT_EQ(v.values[0], 0.125);
    }
    EqStateValues v;
    // The size would be enough for version 4, so only the null pointer can cause this refusal.
    EXPECT_EQ(EqReadState(nullptr, 804, v), EqStateError::Short);
}

}  // namespace
}  // namespace qelmar::eq
