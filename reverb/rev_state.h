// The reverb's component state stream, little-endian.
//   version 1: int32 1, float64 normalized values of ids 0..12 (108 bytes).
//   version 2: int32 2, float64 normalized values of ids 0..12 and 14..94 (94 values),
//              int32 controller map count (0..16), 16 pairs of int32 controller number and
//              int32 target id (unused pairs zero) (888 bytes).
#pragma once

#include "reverb/rev_midi.h"
#include "reverb/rev_params.h"

#include <cstddef>
#include <cstdint>

namespace qelmar::reverb {

constexpr int32_t kRevStateVersion1 = 1;
constexpr int32_t kRevStateVersion2 = 2;
constexpr int kRevStateV1ValueCount = 13;
constexpr int kRevStateV2ValueCount = 94;
constexpr size_t kRevStateV1Size = 4 + 8 * kRevStateV1ValueCount;
constexpr size_t kRevStateV2Size = 4 + 8 * kRevStateV2ValueCount + 4 + 8 * kRevMidiMapCapacity;
static_assert(kRevStateV1Size == 108, "version 1 layout");
static_assert(kRevStateV2Size == 888, "version 2 layout");
constexpr size_t kRevStateMaxSize = kRevStateV2Size;

// Parameter id of the index-th value of a version 2 stream (0..12, then 14..94).
inline int RevStateV2Id(int index)
{
    return index < 13 ? index : index + 1;
}

// Writes a version 2 stream of normalized[227] and the map; returns kRevStateV2Size, or 0
// when capacity is smaller (nothing written).
size_t RevWriteState(const double* normalized, const RevMidiMap& map, uint8_t* out, size_t capacity);
// Writes a version 1 stream (kRevStateV1Size bytes).
void RevWriteStateV1(const double* normalized, uint8_t* out);

struct RevStateData {
    int32_t version = 0;
    int valueCount = 0;  // 13 or 94
    int32_t ids[kRevStateV2ValueCount] = {};
    double values[kRevStateV2ValueCount] = {};  // finite, clamped to 0..1
    bool hasMap = false;                        // version 2 only
    RevMidiMap map;
};

// Whole-stream read (processor): true only for a complete version 1 or 2 stream whose values
// are all finite and whose map is valid; out is written only then. Extra bytes are ignored.
bool RevReadState(const uint8_t* data, size_t size, RevStateData& out);

// Prefix read (controller, which applies values one by one): the leading values that were read
// whole. A stream holding a value that is not finite gives none.
struct RevStatePrefix {
    bool versionOk = false;  // version read whole and 1 or 2
    int count = 0;           // values stored in ids/values
    bool complete = false;   // every value (and, for version 2, a valid map) read
};
RevStatePrefix RevReadStatePrefix(const uint8_t* data, size_t size, int32_t* ids, double* values);

}  // namespace qelmar::reverb
