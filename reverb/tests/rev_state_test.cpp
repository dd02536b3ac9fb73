/*
 * Checks the byte layout of the stored state and how its two readers treat whole, damaged and
 * cut-off streams. The helpers at the top build valid version 1 and version 2 streams, and the
 * tests then shorten them or overwrite single fields at computed offsets. Both versions begin with
 * a 4-byte version number followed by 8-byte values, and version 2 adds the controller map at
 * offset 4 + 8 * 94 = 756. RevReadState() takes a stream as a whole or not at all, whereas
 * RevReadStatePrefix() keeps the values that arrived complete.
 */
#include "reverb/rev_state.h"
#include "reverb/tests/rev_test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace qelmar::reverb {
namespace {

test::Values Varied()
{
    test::Values v = test::Defaults();
    // Multiples of 0.137 modulo 1 repeat only after 1000 steps, so the ids get different values
    // and one read from the wrong place shows.
    for (int i = 0; i < kRevParamCount; ++i)
        v[i] = std::fmod(0.137 * (i + 1), 1.0);
    return v;
}

RevMidiMap SampleMap()
{
    RevMidiMap m;
    m.midiMapCount = 3;
    // The entries include the limits that a reader must accept: controller 127 and targets 1 and
    // 12.
    const int ccs[3] = {7, 20, 127}, targets[3] = {1, 12, 3};
    for (int i = 0; i < 3; ++i) {
        m.midiCcs[i] = ccs[i];
        m.midiTargets[i] = targets[i];
    }
    return m;
}

std::vector<uint8_t> WriteV2(const test::Values& v, const RevMidiMap& m)
{
    std::vector<uint8_t> bytes(kRevStateV2Size);
    EXPECT_EQ(RevWriteState(v.data(), m, bytes.data(), bytes.size()), kRevStateV2Size);
    return bytes;
}

std::vector<uint8_t> WriteV1(const test::Values& v)
{
    std::vector<uint8_t> bytes(kRevStateV1Size);
    RevWriteStateV1(v.data(), bytes.data());
    return bytes;
}

void PutDoubleAt(std::vector<uint8_t>& b, size_t at, double v)
{
    // A failed ASSERT leaves this helper but not the calling test; it keeps a wrong offset from
    // writing past the vector.
    ASSERT_LE(at + 8, b.size());
    uint64_t u;
    std::memcpy(&u, &v, 8);
    // Writes the low byte first whatever the machine's own byte order, as the stream requires.
    for (int i = 0; i < 8; ++i)
        b[at + i] = static_cast<uint8_t>(u >> (8 * i));
}

void PutInt32At(std::vector<uint8_t>& b, size_t at, int32_t v)
{
    ASSERT_LE(at + 4, b.size());
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}

TEST(RevState, VersionTwoLayoutAndRoundTrip)
{
    const test::Values v = Varied();
    const RevMidiMap m = SampleMap();
    std::vector<uint8_t> bytes = WriteV2(v, m);
    // int32 2, then little-endian doubles; id 13 is skipped after id 12.
    EXPECT_EQ(bytes[0], 2);
    EXPECT_EQ(bytes[1] | bytes[2] | bytes[3], 0);
    test::Values half = v;
    half[14] = 0.5;
    std::vector<uint8_t> h = WriteV2(half, m);
    const uint8_t halfBytes[8] = {0, 0, 0, 0, 0, 0, 0xE0, 0x3F};
    // Id 14 is the fourteenth stored value because id 13 is missing, so it starts at 4 + 8 * 13 =
    // 108. The bytes are 0.5, 0x3FE0000000000000, low byte first.
    EXPECT_EQ(std::memcmp(h.data() + 4 + 8 * 13, halfBytes, 8), 0);
    // Map count after the 94 values.
    EXPECT_EQ(bytes[4 + 8 * 94], 3);

    RevStateData d;
    ASSERT_TRUE(RevReadState(bytes.data(), bytes.size(), d));
    EXPECT_EQ(d.version, 2);
    ASSERT_EQ(d.valueCount, 94);
    for (int i = 0; i < 94; ++i) {
        const int id = i < 13 ? i : i + 1;
        EXPECT_EQ(d.ids[i], id);
        EXPECT_EQ(d.values[i], v[id]) << id;
    }
    ASSERT_TRUE(d.hasMap);
    EXPECT_EQ(d.map.midiMapCount, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.map.midiCcs[i], m.midiCcs[i]);
        EXPECT_EQ(d.map.midiTargets[i], m.midiTargets[i]);
    }
    // Too little room writes nothing.
    std::vector<uint8_t> small(kRevStateV2Size - 1, 0xAA);
    EXPECT_EQ(RevWriteState(v.data(), m, small.data(), small.size()), 0u);
    EXPECT_EQ(small, std::vector<uint8_t>(kRevStateV2Size - 1, 0xAA));
}

TEST(RevState, VersionOneHoldsIdsZeroToTwelve)
{
    const test::Values v = Varied();
    std::vector<uint8_t> bytes = WriteV1(v);
    // 4 bytes of version and thirteen values of 8 bytes make 108.
    ASSERT_EQ(bytes.size(), 108u);
    RevStateData d;
    ASSERT_TRUE(RevReadState(bytes.data(), bytes.size(), d));
    EXPECT_EQ(d.version, 1);
    ASSERT_EQ(d.valueCount, 13);
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(d.ids[i], i);
        EXPECT_EQ(d.values[i], v[i]);
    }
    EXPECT_FALSE(d.hasMap);
}

TEST(RevState, ValuesOutsideTheRangeAreClamped)
{
    test::Values v = Varied();
    // A finite value out of range is limited and the stream accepted; NaN and infinity, in
    // contrast, make the reader refuse it.
    v[0] = 1.5;
    v[1] = -0.25;
    std::vector<uint8_t> bytes = WriteV1(v);
    RevStateData d;
    ASSERT_TRUE(RevReadState(bytes.data(), bytes.size(), d));
    EXPECT_EQ(d.values[0], 1.0);
    EXPECT_EQ(d.values[1], 0.0);
}

TEST(RevState, RefusedStreams)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<uint8_t> v1 = WriteV1(Varied());
    const std::vector<uint8_t> v2 = WriteV2(Varied(), SampleMap());
    const size_t mapAt = 4 + 8 * 94;
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"three bytes", {1, 0, 0}});
    cases.push_back({"version only", {1, 0, 0, 0}});
    cases.push_back({"v1 one byte short", std::vector<uint8_t>(v1.begin(), v1.end() - 1)});
    cases.push_back({"v1 twelve values", std::vector<uint8_t>(v1.begin(), v1.end() - 8)});
    cases.push_back({"v2 one byte short", std::vector<uint8_t>(v2.begin(), v2.end() - 1)});
    cases.push_back({"v2 without map", std::vector<uint8_t>(v2.begin(), v2.begin() + mapAt)});
    // 0x01000000 is version 1 with its bytes reversed, so a stream in the wrong byte order is
    // refused as unknown.
    for (int32_t version : {0, 3, -1, 0x01000000}) {
        std::vector<uint8_t> b = v2;
        PutInt32At(b, 0, version);
        cases.push_back({"unknown version", b});
    }
    for (double bad : {nan, inf, -inf}) {
        std::vector<uint8_t> b = v1;
        // The last value of a version 1 stream is altered, so a reader that stopped checking early
        // would let it through.
        PutDoubleAt(b, 4 + 8 * 12, bad);
        cases.push_back({"v1 not finite", b});
        b = v2;
        PutDoubleAt(b, 4 + 8 * 60, bad);
        cases.push_back({"v2 not finite", b});
    }
    struct MapFault {
        const char* name;
        size_t at;
        int32_t value;
    };
    // After the count at mapAt come pairs of controller and target, 4 bytes each: the first pair
    // lies at +4 and +8, and the second controller at +12. Writing 7 there repeats the first
    // controller, which may appear only once.
    const MapFault faults[] = {{"count 17", mapAt, 17},        {"count -1", mapAt, -1},    {"cc 128", mapAt + 4, 128},
                               {"cc -1", mapAt + 4, -1},       {"target 0", mapAt + 8, 0}, {"target 13", mapAt + 8, 13},
                               {"duplicate cc", mapAt + 12, 7}};
    for (const MapFault& f : faults) {
        std::vector<uint8_t> b = v2;
        PutInt32At(b, f.at, f.value);
        cases.push_back({f.name, b});
    }
    for (const Case& c : cases) {
        RevStateData d;
        // The marker 99 shows that a refused stream leaves the caller's data alone, so a reader
        // must check before it stores.
        d.version = 99;
        EXPECT_FALSE(RevReadState(c.bytes.data(), c.bytes.size(), d)) << c.name;
        EXPECT_EQ(d.version, 99) << c.name;  // untouched
    }
    RevStateData d;
    EXPECT_FALSE(RevReadState(nullptr, 108, d));
}

TEST(RevState, ControllerPrefix)
{
    const test::Values v = Varied();
    const std::vector<uint8_t> v1 = WriteV1(v);
    const std::vector<uint8_t> v2 = WriteV2(v, SampleMap());
    int32_t ids[94];
    double values[94];
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool versionOk;
        int count;
        bool complete;
    };
    std::vector<uint8_t> nanV2 = v2;
    PutDoubleAt(nanV2, 4 + 8 * 3, std::numeric_limits<double>::quiet_NaN());
    std::vector<uint8_t> badMap = v2;
    PutInt32At(badMap, 4 + 8 * 94, 40);
    std::vector<uint8_t> v5 = v1;
    PutInt32At(v5, 0, 5);
    const Case cases[] = {
        {"v1 whole", v1, true, 13, true},
        {"v1 twelve and a half", std::vector<uint8_t>(v1.begin(), v1.end() - 4), true, 12, false},
        {"v2 whole", v2, true, 94, true},
        {"v2 fifty values", std::vector<uint8_t>(v2.begin(), v2.begin() + 4 + 8 * 50), true, 50, false},
        {"v2 bad map", badMap, true, 94, false},
        {"v2 with NaN", nanV2, true, 0, false},
        {"version 5", v5, false, 0, false},
        {"two bytes", {1, 0}, false, 0, false},
    };
    for (const Case& c : cases) {
        const RevStatePrefix r = RevReadStatePrefix(c.bytes.data(), c.bytes.size(), ids, values);
        EXPECT_EQ(r.versionOk, c.versionOk) << c.name;
        EXPECT_EQ(r.count, c.count) << c.name;
        EXPECT_EQ(r.complete, c.complete) << c.name;
        for (int i = 0; i < r.count; ++i) {
            ASSERT_EQ(values[i], v[ids[i]]) << c.name;
            // The count selects the expected order: up to 13 values ids equal their index, and
            // above that RevStateV2Id() supplies the order that skips id 13. This works because
            // the version 2 cases here deliver 0, 50 or 94 values.
            ASSERT_EQ(ids[i], RevStateV2Id(i) * (r.count > 13) + i * (r.count <= 13)) << c.name;
        }
    }
}

}  // namespace
}  // namespace qelmar::reverb
