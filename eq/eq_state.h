// The equalizer's component state stream: int32 version, then float64 normalized values,
// little-endian.
#pragma once

#include "framework/value_stream.h"

#include <cstddef>
#include <cstdint>

namespace qelmar::eq {

constexpr int32_t kEqStateVersion = 4;
constexpr int kEqStateMaxValues = 100;
constexpr size_t kEqStateBytes = 4 + 8 * kEqStateMaxValues;  // 804

// Ids in stream order: 0..39, 100, 101, 40..79, 102, 103, 104..111, 112..119.
extern const uint32_t EqStateIds[kEqStateMaxValues];

// Values a version holds (42, 82, 84, 100), 0 for an unknown version.
int EqStateValueCount(int32_t version);

// Writes version 4 and the 100 values of normalized[id] (a 256-slot table); returns the bytes
// written (804), or 0 when capacity is too small.
size_t EqWriteState(const double* normalized, uint8_t* out, size_t capacity);

struct EqStateValues {
    int32_t version = 0;
    int count = 0;  // values held; the i-th belongs to EqStateIds[i]
    double values[kEqStateMaxValues] = {};
};

enum class EqStateError {
    None,
    Short,      // fewer bytes than the version or its values need
    Version,    // not 1..4
    NotFinite,  // a NaN or infinite value: the whole stream is refused
};

// Reads a stream; bytes after the version's values are ignored. On error out is unchanged.
EqStateError EqReadState(const uint8_t* data, size_t size, EqStateValues& out);

}  // namespace qelmar::eq
