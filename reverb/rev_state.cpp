/*
 * Converts the reverb's normalized parameter values and controller map to and from a versioned
 * byte stream. The writers place values in stream order, and both readers turn a position back
 * into a parameter id through the same version lookup. RevReadState accepts a stream whole or not
 * at all, while RevReadStatePrefix keeps the leading values it could read. Both pass the map
 * section of a version 2 stream through ReadMap.
 */
#include "reverb/rev_state.h"

#include "framework/dsp_math.h"
#include "framework/value_stream.h"

namespace qelmar::reverb {

namespace {

// An unknown version yields 0 values, which both readers take as a refusal.
int ValueCountOf(int32_t version)
{
    return version == kRevStateVersion1 ? kRevStateV1ValueCount
                                        : (version == kRevStateVersion2 ? kRevStateV2ValueCount : 0);
}

int IdOf(int32_t version, int index)
{
    return version == kRevStateVersion1 ? index : RevStateV2Id(index);
}

// Reads the map section at p (size bytes available); false when short or invalid.
bool ReadMap(const uint8_t* p, size_t size, RevMidiMap& map)
{
    if (size < 4 + 8 * kRevMidiMapCapacity)
        return false;
    map = RevMidiMap{};
    map.midiMapCount = ReadInt32Le(p);
    // Checked before the loop, because the count bounds the writes into the fixed arrays.
    if (map.midiMapCount < 0 || map.midiMapCount > kRevMidiMapCapacity)
        return false;
    for (int i = 0; i < map.midiMapCount; ++i) {
        map.midiCcs[i] = ReadInt32Le(p + 4 + 8 * i);
        map.midiTargets[i] = ReadInt32Le(p + 8 + 8 * i);
    }
    return RevMidiMapValid(map);
}

}  // namespace

size_t RevWriteState(const double* normalized, const RevMidiMap& map, uint8_t* out, size_t capacity)
{
    if (capacity < kRevStateV2Size || !out)
        return 0;
    WriteInt32Le(out, kRevStateVersion2);
    uint8_t* p = out + 4;
    for (int i = 0; i < kRevStateV2ValueCount; ++i, p += 8)
        WriteFloat64Le(p, normalized[RevStateV2Id(i)]);
    // An invalid map is stored as an empty one. RevReadState would otherwise refuse the whole
    // stream and the parameter values would be lost with the map.
    const int32_t count = RevMidiMapValid(map) ? map.midiMapCount : 0;
    WriteInt32Le(p, count);
    p += 4;
    for (int i = 0; i < kRevMidiMapCapacity; ++i, p += 8) {
        WriteInt32Le(p, i < count ? map.midiCcs[i] : 0);
        WriteInt32Le(p + 4, i < count ? map.midiTargets[i] : 0);
    }
    return kRevStateV2Size;
}

void RevWriteStateV1(const double* normalized, uint8_t* out)
{
    WriteInt32Le(out, kRevStateVersion1);
    for (int i = 0; i < kRevStateV1ValueCount; ++i)
        WriteFloat64Le(out + 4 + 8 * i, normalized[i]);
}

bool RevReadState(const uint8_t* data, size_t size, RevStateData& out)
{
    int32_t version = 0;
    if (!ReadStreamVersion(data, size, version))
        return false;
    const int count = ValueCountOf(version);
    RevStateData r;
    if (count == 0 || !ReadStreamValues(data, size, count, r.values))
        return false;
    r.version = version;
    r.valueCount = count;
    for (int i = 0; i < count; ++i) {
        r.ids[i] = IdOf(version, i);
        r.values[i] = Clamp01(r.values[i]);
    }
    if (version == kRevStateVersion2) {
        // The map follows the values, at byte 4 + 8 * 94 = 756. The unsigned size - at relies on
        // the value read above having succeeded.
        const size_t at = ValueStreamBytes(count);
        if (!ReadMap(data + at, size - at, r.map))
            return false;
        r.hasMap = true;
    }
    out = r;
    return true;
}

RevStatePrefix RevReadStatePrefix(const uint8_t* data, size_t size, int32_t* ids, double* values)
{
    RevStatePrefix r;
    int32_t version = 0;
    if (!ReadStreamVersion(data, size, version))
        return r;
    const int count = ValueCountOf(version);
    if (count == 0)
        return r;
    r.versionOk = true;
    double read[kRevStateV2ValueCount];
    const StreamPrefix prefix = ReadStreamPrefix(data, size, count, read);
    if (!prefix.allFinite())
        return r;  // a stream holding a value that is not finite gives none
    for (int i = 0; i < prefix.whole; ++i) {
        ids[i] = IdOf(version, i);
        values[i] = read[i];
    }
    // With 20 whole values of version 2 the ids are 0..12 and 14..20, count is 20 and complete
    // stays false.
    r.count = prefix.whole;
    if (prefix.whole == count) {
        if (version == kRevStateVersion2) {
            const size_t at = ValueStreamBytes(count);
            RevMidiMap map;
            // The map is parsed only to settle complete; its contents are dropped.
            r.complete = ReadMap(data + at, size - at, map);
        } else {
            r.complete = true;
        }
    }
    return r;
}

}  // namespace qelmar::reverb
