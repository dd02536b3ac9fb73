#include "max_state.h"

#include <cmath>
#include <cstring>

namespace qelmar {

namespace {

void PutU64(uint8_t* p, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetU64(const uint8_t* p)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

double GetDouble(const uint8_t* p)
{
    const uint64_t bits = GetU64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

int32_t GetI32(const uint8_t* p)
{
    const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    int32_t v;
    std::memcpy(&v, &u, sizeof v);
    return v;
}

double Clamp01(double v)
{
    return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

}  // namespace

void MaxWriteState(const double* values, uint8_t* out)
{
    const uint32_t version = static_cast<uint32_t>(kMaxStateVersion);
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint8_t>(version >> (8 * i));
    for (int i = 0; i < kMaxWritableCount; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &values[i], sizeof bits);
        PutU64(out + 4 + 8 * i, bits);
    }
}

MaxStatePrefix MaxReadStatePrefix(const uint8_t* data, size_t size, double* values)
{
    MaxStatePrefix r;
    if (!data || size < 4 || GetI32(data) != kMaxStateVersion)
        return r;
    r.versionOk = true;
    const size_t available = (size - 4) / 8;
    const int n = available < static_cast<size_t>(kMaxWritableCount) ? static_cast<int>(available)
                                                                      : kMaxWritableCount;
    double read[kMaxWritableCount];
    for (int i = 0; i < n; ++i) {
        read[i] = GetDouble(data + 4 + 8 * i);
        if (!std::isfinite(read[i]))
            return r;  // a stream with a non-finite value is refused as a whole
    }
    for (int i = 0; i < n; ++i)
        values[i] = Clamp01(read[i]);
    r.count = n;
    r.complete = n == kMaxWritableCount;
    return r;
}

bool MaxReadState(const uint8_t* data, size_t size, double* values)
{
    double read[kMaxWritableCount];
    if (!MaxReadStatePrefix(data, size, read).complete)
        return false;
    for (int i = 0; i < kMaxWritableCount; ++i)
        values[i] = read[i];
    return true;
}

}  // namespace qelmar
