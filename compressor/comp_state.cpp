#include "comp_state.h"

#include <cmath>
#include <cstring>

namespace qelmar {
namespace {

void PutLe(uint8_t* p, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}

uint64_t GetLe(const uint8_t* p, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
}

}  // namespace

void CompWriteState(const double* values, uint8_t* out)
{
    PutLe(out, static_cast<uint32_t>(kCompStateVersion), 4);
    for (int i = 0; i < kCompWritableCount; ++i) {
        uint64_t bits;
        std::memcpy(&bits, &values[i], 8);
        PutLe(out + 4 + 8 * i, bits, 8);
    }
}

CompStatePrefix CompReadStatePrefix(const uint8_t* data, size_t size, double* values)
{
    CompStatePrefix r;
    if (!data || size < 4)
        return r;
    const int32_t version = static_cast<int32_t>(static_cast<uint32_t>(GetLe(data, 4)));
    if (version != kCompStateVersion)
        return r;
    r.versionOk = true;
    for (int i = 0; i < kCompWritableCount; ++i) {
        const size_t at = 4 + 8 * static_cast<size_t>(i);
        if (size < at + 8)
            return r;
        const uint64_t bits = GetLe(data + at, 8);
        double v;
        std::memcpy(&v, &bits, 8);
        if (!std::isfinite(v))
            return r;
        values[i] = v;
        r.count = i + 1;
    }
    r.complete = true;
    return r;
}

bool CompReadState(const uint8_t* data, size_t size, double* values)
{
    double tmp[kCompWritableCount];
    if (!CompReadStatePrefix(data, size, tmp).complete)
        return false;
    std::memcpy(values, tmp, sizeof tmp);
    return true;
}

}  // namespace qelmar
