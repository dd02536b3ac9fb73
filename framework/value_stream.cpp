/*
 * Converts 32-bit integers and doubles to little-endian bytes and back by shifting, so the result
 * does not depend on the machine's byte order. The stream functions build on these four helpers,
 * which check no pointer or length, so each stream function checks its arguments first. The whole
 * read takes all the values or none, while the prefix read stops at the first value that is not
 * finite.
 */
#include "framework/value_stream.h"

#include <cmath>
#include <cstring>

namespace qelmar {

int32_t ReadInt32Le(const uint8_t* p)
{
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(p[i]) << (8 * i);
    int32_t v;
    // memcpy carries the bit pattern over unchanged, so negative numbers survive without a pointer
    // cast that would break the aliasing rules.
    std::memcpy(&v, &u, 4);
    return v;
}

void WriteInt32Le(uint8_t* p, int32_t v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

double ReadFloat64Le(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 0; i < 8; ++i)
        u |= static_cast<uint64_t>(p[i]) << (8 * i);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

void WriteFloat64Le(uint8_t* p, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

size_t WriteValueStream(int32_t version, const double* values, int count, uint8_t* out, size_t capacity)
{
    const size_t bytes = ValueStreamBytes(count);
    // A negative count makes the unsigned size wrap, so count < 0 is tested before capacity is
    // compared with it.
    if (!out || (!values && count > 0) || count < 0 || capacity < bytes)
        return 0;
    WriteInt32Le(out, version);
    for (int i = 0; i < count; ++i)
        WriteFloat64Le(out + 4 + 8 * i, values[i]);
    return bytes;
}

bool ReadStreamVersion(const uint8_t* data, size_t size, int32_t& version)
{
    if (!data || size < 4)
        return false;
    version = ReadInt32Le(data);
    return true;
}

StreamPrefix ReadStreamPrefix(const uint8_t* data, size_t size, int count, double* values)
{
    StreamPrefix r;
    if (!data || size < 4 || count <= 0)
        return r;
    // The division drops a value that is cut off: 27 bytes give (27 - 4) / 8 = 2 whole values, and
    // the last 7 bytes are ignored.
    const size_t whole = (size - 4) / 8;
    r.whole = whole < static_cast<size_t>(count) ? static_cast<int>(whole) : count;
    while (r.finite < r.whole) {
        const double v = ReadFloat64Le(data + 4 + 8 * r.finite);
        if (!std::isfinite(v))
            break;
        values[r.finite++] = v;
    }
    return r;
}

bool ReadStreamValues(const uint8_t* data, size_t size, int count, double* values)
{
    if (!data || count < 0 || size < ValueStreamBytes(count))
        return false;
    // A first pass checks every value, so that values stays untouched when a later one is refused.
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(ReadFloat64Le(data + 4 + 8 * i)))
            return false;
    for (int i = 0; i < count; ++i)
        values[i] = ReadFloat64Le(data + 4 + 8 * i);
    return true;
}

}  // namespace qelmar
