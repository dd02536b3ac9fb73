// The maximizer's state stream: int32 version 1, then the normalized values of
// ids 0..6 as float64, little-endian, 60 bytes.
#pragma once

#include "maximizer/max_params.h"

#include <cstddef>
#include <cstdint>

namespace qelmar::maximizer {

constexpr int32_t kMaxStateVersion = 1;
constexpr size_t kMaxStateSize = 4 + 8 * kMaxWritableCount;
static_assert(kMaxStateSize == 60, "state stream layout");

void MaxWriteState(const double* values, uint8_t* out);

// Whole-stream read (processor): true only for version 1 followed by seven finite
// doubles; values (clamped to 0..1) is written only then. Trailing bytes are ignored.
bool MaxReadState(const uint8_t* data, size_t size, double* values);

// Prefix read (controller), which applies values one by one and keeps them on a short read.
struct MaxStatePrefix {
    bool versionOk = false;  // version read whole and equal to 1
    int count = 0;           // leading values stored in values (clamped); 0 when any is not finite
    bool complete = false;   // versionOk and all seven read: the controller reports success
};
MaxStatePrefix MaxReadStatePrefix(const uint8_t* data, size_t size, double* values);

}  // namespace qelmar::maximizer
