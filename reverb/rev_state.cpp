#include "rev_state.h"

#include <cmath>
#include <cstring>

namespace qelmar {

namespace {

void PutInt32(uint8_t* p, int32_t v)
{
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

void PutDouble(uint8_t* p, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, sizeof u);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetInt32(const uint8_t* p)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(p[i]) << (8 * i);
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

double GetDouble(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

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
    map.midiMapCount = GetInt32(p);
    if (map.midiMapCount < 0 || map.midiMapCount > kRevMidiMapCapacity)
        return false;
    for (int i = 0; i < map.midiMapCount; ++i) {
        map.midiCcs[i] = GetInt32(p + 4 + 8 * i);
        map.midiTargets[i] = GetInt32(p + 8 + 8 * i);
    }
    return RevMidiMapValid(map);
}

}  // namespace

size_t RevWriteState(const double* normalized, const RevMidiMap& map, uint8_t* out, size_t capacity)
{
    if (capacity < kRevStateV2Size || !out)
        return 0;
    PutInt32(out, kRevStateVersion2);
    uint8_t* p = out + 4;
    for (int i = 0; i < kRevStateV2ValueCount; ++i, p += 8)
        PutDouble(p, normalized[RevStateV2Id(i)]);
    const int32_t count = RevMidiMapValid(map) ? map.midiMapCount : 0;
    PutInt32(p, count);
    p += 4;
    for (int i = 0; i < kRevMidiMapCapacity; ++i, p += 8) {
        PutInt32(p, i < count ? map.midiCcs[i] : 0);
        PutInt32(p + 4, i < count ? map.midiTargets[i] : 0);
    }
    return kRevStateV2Size;
}

void RevWriteStateV1(const double* normalized, uint8_t* out)
{
    PutInt32(out, kRevStateVersion1);
    for (int i = 0; i < kRevStateV1ValueCount; ++i)
        PutDouble(out + 4 + 8 * i, normalized[i]);
}

bool RevReadState(const uint8_t* data, size_t size, RevStateData& out)
{
    if (!data || size < 4)
        return false;
    const int32_t version = GetInt32(data);
    const int count = ValueCountOf(version);
    if (count == 0 || size < 4 + 8 * static_cast<size_t>(count))
        return false;
    RevStateData r;
    r.version = version;
    r.valueCount = count;
    for (int i = 0; i < count; ++i) {
        const double v = GetDouble(data + 4 + 8 * i);
        if (!std::isfinite(v))
            return false;
        r.ids[i] = IdOf(version, i);
        r.values[i] = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
    }
    if (version == kRevStateVersion2) {
        const size_t at = 4 + 8 * static_cast<size_t>(count);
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
    if (!data || size < 4)
        return r;
    const int32_t version = GetInt32(data);
    const int count = ValueCountOf(version);
    if (count == 0)
        return r;
    r.versionOk = true;
    const size_t whole = (size - 4) / 8;
    const int avail = whole < static_cast<size_t>(count) ? static_cast<int>(whole) : count;
    for (int i = 0; i < avail; ++i)
        if (!std::isfinite(GetDouble(data + 4 + 8 * i)))
            return r;
    for (int i = 0; i < avail; ++i) {
        ids[i] = IdOf(version, i);
        values[i] = GetDouble(data + 4 + 8 * i);
    }
    r.count = avail;
    if (avail == count) {
        if (version == kRevStateVersion2) {
            const size_t at = 4 + 8 * static_cast<size_t>(count);
            RevMidiMap map;
            r.complete = ReadMap(data + at, size - at, map);
        } else {
            r.complete = true;
        }
    }
    return r;
}

}  // namespace qelmar
