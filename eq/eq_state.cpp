/*
 * Converts between the parameter table, indexed by id, and the saved stream, indexed by position.
 * EqStateIds links the two, and each older version is a shorter prefix of the same order. Reading
 * finds the version first, takes the value count from it and hands out values only once all have
 * passed.
 */
#include "eq/eq_state.h"

namespace qelmar::eq {

// This order is the saved format: position 40 holds id 100, not id 40. Moving an entry would
// assign values in existing streams to other parameters.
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
    case 1:
        return 42;
    case 2:
        return 82;
    case 3:
        return 84;
    case 4:
        return 100;
    default:
        return 0;
    }
}

size_t EqWriteState(const double* normalized, uint8_t* out, size_t capacity)
{
    if (!normalized || !out || capacity < kEqStateBytes)
        return 0;
    double values[kEqStateMaxValues];
    for (int i = 0; i < kEqStateMaxValues; ++i)
        values[i] = normalized[EqStateIds[i]];
    return WriteValueStream(kEqStateVersion, values, kEqStateMaxValues, out, capacity);
}

EqStateError EqReadState(const uint8_t* data, size_t size, EqStateValues& out)
{
    int32_t version = 0;
    if (!ReadStreamVersion(data, size, version))
        return EqStateError::Short;
    const int count = EqStateValueCount(version);
    if (count == 0)
        return EqStateError::Version;
    // Checked before the values are read; version 2, for instance, needs 4 + 8 * 82 = 660 bytes.
    if (size < ValueStreamBytes(count))
        return EqStateError::Short;
    // Read into a local array first, so that a refused value leaves out untouched.
    double values[kEqStateMaxValues];
    if (!ReadStreamValues(data, size, count, values))
        return EqStateError::NotFinite;
    out.version = version;
    out.count = count;
    for (int i = 0; i < count; ++i)
        out.values[i] = values[i];
    return EqStateError::None;
}

}  // namespace qelmar::eq
