// Meter block of the "qelmar.comp.meters" message and the controller's cache of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace qelmar::compressor {

constexpr const char* kCompMeterMessageId = "qelmar.comp.meters";
constexpr const char* kCompMeterAttribute = "meters";

struct CompMeterBlock {
    float inputPeakDb = -120.0f;
    float inputRmsDb = -120.0f;
    float outputPeakDb = -120.0f;
    float outputRmsDb = -120.0f;
    float heldOutputPeakDb = -120.0f;
    float sampleRateHz = 48000.0f;
};
static_assert(sizeof(CompMeterBlock) == 24, "meter block is six floats");
static_assert(offsetof(CompMeterBlock, inputRmsDb) == 4 && offsetof(CompMeterBlock, outputPeakDb) == 8 &&
                  offsetof(CompMeterBlock, outputRmsDb) == 12 && offsetof(CompMeterBlock, heldOutputPeakDb) == 16 &&
                  offsetof(CompMeterBlock, sampleRateHz) == 20,
              "meter block layout");

constexpr uint32_t kCompMeterBlockSize = 24;

// Little-endian IEEE-754 payload.
void CompMeterBlockToBytes(const CompMeterBlock& block, uint8_t* out);
CompMeterBlock CompMeterBlockFromBytes(const uint8_t* bytes);

// Samples between two meter messages: int(max(fs, 8000) * 0.033).
int32_t CompMeterPeriod(double sampleRate);

// Checks of an incoming meter message: its id and its "meters" payload
// (data null when the attribute is missing). True fills out.
bool CompParseMeterMessage(const char* messageId, const void* data, uint32_t size, CompMeterBlock& out);

// The controller's last received block, shared by the message handler and the view.
class CompMeterCache {
public:
    void store(const CompMeterBlock& block);
    // Copies the cache when a block was received; otherwise leaves out untouched.
    bool read(CompMeterBlock& out) const;

private:
    mutable std::mutex meterLock_;
    CompMeterBlock meterCache_;
    bool metersReceived_ = false;
};

}  // namespace qelmar::compressor
