// The compressor's state stream: int32 version 1, then the normalized values of
// ids 0..10 as float64, little-endian, 92 bytes.
#pragma once

#include "compressor/comp_params.h"

#include <cstddef>
#include <cstdint>

namespace qelmar::compressor {

constexpr int32_t kCompStateVersion = 1;
constexpr size_t kCompStateSize = 4 + 8 * kCompWritableCount;
static_assert(kCompStateSize == 92, "state stream layout");

void CompWriteState(const double* values, uint8_t* out);

// Whole-stream read (processor): true only for version 1 followed by eleven finite
// doubles; values is written only then. Bytes after the eleventh double are ignored.
bool CompReadState(const uint8_t* data, size_t size, double* values);

// Prefix read (controller): the values that can be applied one by one.
struct CompStatePrefix {
    bool versionOk = false;  // version read whole and equal to 1
    int count = 0;           // leading finite doubles stored in values
    bool complete = false;   // versionOk and all eleven read
};
CompStatePrefix CompReadStatePrefix(const uint8_t* data, size_t size, double* values);

}  // namespace qelmar::compressor
