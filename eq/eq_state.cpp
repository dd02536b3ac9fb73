#include "eq_state.h"

#include <cmath>
#include <cstring>

namespace qelmar {

const uint32_t EqStateIds[kEqStateMaxValues] = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,
    20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  32,  33,  34,  35,  36,  37,  38,  39,
    100, 101, 40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,
    58,  59,  60,  61,  62,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,
    78,  79,  102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119,
};

int EqStateValueCount(int32_t version)
{
    switch (version) {
    case 1: return 42;
    case 2: return 82;
    case 3: return 84;
    case 4: return 100;
    default: return 0;
    }
}

int32_t EqReadInt32Le(const uint8_t* p)
{
    const uint32_t u = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    int32_t v;
    std::memcpy(&v, &u, 4);
    return v;
}

void EqWriteInt32Le(uint8_t* p, int32_t v)
{
    uint32_t u;
    std::memcpy(&u, &v, 4);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

double EqReadFloat64Le(const uint8_t* p)
{
    uint64_t u = 0;
    for (int i = 7; i >= 0; --i)
        u = u << 8 | p[i];
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

void EqWriteFloat64Le(uint8_t* p, double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(u >> (8 * i));
}

size_t WriteEqState(const double* normalized, uint8_t* out, size_t capacity)
{
    if (!normalized || !out || capacity < kEqStateBytes)
        return 0;
    EqWriteInt32Le(out, kEqStateVersion);
    for (int i = 0; i < kEqStateMaxValues; ++i)
        EqWriteFloat64Le(out + 4 + 8 * i, normalized[EqStateIds[i]]);
    return kEqStateBytes;
}

EqStateError ReadEqState(const uint8_t* data, size_t size, EqStateValues& out)
{
    if (!data || size < 4)
        return EqStateError::Short;
    const int32_t version = EqReadInt32Le(data);
    const int count = EqStateValueCount(version);
    if (count == 0)
        return EqStateError::Version;
    if (size < 4 + 8 * static_cast<size_t>(count))
        return EqStateError::Short;
    double values[kEqStateMaxValues];
    for (int i = 0; i < count; ++i) {
        values[i] = EqReadFloat64Le(data + 4 + 8 * i);
        if (!std::isfinite(values[i]))
            return EqStateError::NotFinite;
    }
    out.version = version;
    out.count = count;
    std::memcpy(out.values, values, sizeof(double) * static_cast<size_t>(count));
    return EqStateError::None;
}

}  // namespace qelmar
