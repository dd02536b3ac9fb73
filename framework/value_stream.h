// A state stream: int32 version, then float64 values, all little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qelmar {

int32_t ReadInt32Le(const uint8_t* p);
void WriteInt32Le(uint8_t* p, int32_t v);
double ReadFloat64Le(const uint8_t* p);
void WriteFloat64Le(uint8_t* p, double v);

// Bytes of a stream holding count values.
constexpr size_t ValueStreamBytes(int count)
{
    return 4 + 8 * static_cast<size_t>(count);
}

// Writes the version and count values; returns the bytes written, or 0 (nothing written)
// when capacity is too small.
size_t WriteValueStream(int32_t version, const double* values, int count, uint8_t* out, size_t capacity);

// The version of a stream; false when fewer than 4 bytes.
bool ReadStreamVersion(const uint8_t* data, size_t size, int32_t& version);

// Whole read of the count values after the version. False when the stream is short or any of
// them is not finite; values is written only on success. Later bytes are ignored.
bool ReadStreamValues(const uint8_t* data, size_t size, int count, double* values);

// Prefix read: the values read whole, at most count.
struct StreamPrefix {
    int whole = 0;   // values held whole in the stream (at most count)
    int finite = 0;  // leading finite values among them; values[0..finite) are written
    bool allFinite() const { return finite == whole; }
};
StreamPrefix ReadStreamPrefix(const uint8_t* data, size_t size, int count, double* values);

}  // namespace qelmar
