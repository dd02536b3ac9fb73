/*
 * Packs meter blocks into 24 bytes and back, checks incoming messages and caches the last block.
 * CompParseMeterMessage unpacks only after its checks pass; CompMeterCache then shares a block
 * between threads under one mutex.
 */
#include "compressor/comp_meters.h"

#include <cstring>

namespace qelmar::compressor {

void CompMeterBlockToBytes(const CompMeterBlock& block, uint8_t* out)
{
    // This order is the wire format and must match the indices in CompMeterBlockFromBytes.
    const float values[6] = {block.inputPeakDb, block.inputRmsDb,       block.outputPeakDb,
                             block.outputRmsDb, block.heldOutputPeakDb, block.sampleRateHz};
    for (int i = 0; i < 6; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &values[i], 4);
        // Shifts fix the byte order on any host: 1.0f, bits 0x3F800000, becomes 00 00 80 3F.
        for (int b = 0; b < 4; ++b)
            out[4 * i + b] = static_cast<uint8_t>(bits >> (8 * b));
    }
}

CompMeterBlock CompMeterBlockFromBytes(const uint8_t* bytes)
{
    float values[6];
    for (int i = 0; i < 6; ++i) {
        uint32_t bits = 0;
        for (int b = 0; b < 4; ++b)
            bits |= static_cast<uint32_t>(bytes[4 * i + b]) << (8 * b);
        std::memcpy(&values[i], &bits, 4);
    }
    CompMeterBlock block;
    block.inputPeakDb = values[0];
    block.inputRmsDb = values[1];
    block.outputPeakDb = values[2];
    block.outputRmsDb = values[3];
    block.heldOutputPeakDb = values[4];
    block.sampleRateHz = values[5];
    return block;
}

int32_t CompMeterPeriod(double sampleRate)
{
    // NaN and anything below 8 kHz take the 8 kHz period; a huge rate stays bounded.
    double fs = sampleRate > 8000.0 ? sampleRate : 8000.0;
    if (fs > 1e9)
        fs = 1e9;
    // Truncates: 44100 * 0.033 = 1455.3 gives 1455 samples.
    return static_cast<int32_t>(fs * 0.033);
}

bool CompParseMeterMessage(const char* messageId, const void* data, uint32_t size, CompMeterBlock& out)
{
    if (!messageId || std::strcmp(messageId, kCompMeterMessageId) != 0)
        return false;
    // The exact size keeps the 24 byte reads inside the payload; on failure out is unchanged.
    if (!data || size != kCompMeterBlockSize)
        return false;
    out = CompMeterBlockFromBytes(static_cast<const uint8_t*>(data));
    return true;
}

void CompMeterCache::store(const CompMeterBlock& block)
{
    std::lock_guard<std::mutex> lock(meterLock_);
    meterCache_ = block;
    // Set under the same lock as the block, so a reader that sees true copies a complete block.
    metersReceived_ = true;
}

bool CompMeterCache::read(CompMeterBlock& out) const
{
    std::lock_guard<std::mutex> lock(meterLock_);
    if (!metersReceived_)
        return false;
    out = meterCache_;
    return true;
}

}  // namespace qelmar::compressor
