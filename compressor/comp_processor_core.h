// The compressor processor without the plug-in SDK: parameters, state hand-over,
// bus handling, meters and the meter cadence. The SDK processor forwards to it:
//   setupProcessing -> setup(sampleRate, maxSamplesPerBlock)
//   setActive(true) -> activate()
//   process         -> beginBlock(); setParameter(id, last point) per queue; then,
//                      with input and output buses and samples, process(buses, n, peer);
//                      sendMeters: message "qelmar.comp.meters" with meterBlock();
//                      output point for id 11: gainReductionNormalized
//   getState        -> writeState(92 bytes); setState -> setState(bytes, size)
#pragma once

#include "compressor/comp_engine.h"
#include "compressor/comp_meters.h"
#include "compressor/comp_params.h"
#include "compressor/comp_state.h"
#include "framework/state_slot.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelmar::compressor {

// Channel pointers of one block. A null array or a zero count means "none".
template <typename T>
struct CompBuses {
    const T* const* in = nullptr;  // main input bus
    int32_t inChannels = 0;
    T* const* out = nullptr;  // main output bus
    int32_t outChannels = 0;
    const T* const* sidechain = nullptr;  // second input bus, if the host gave one
    int32_t sidechainChannels = 0;
};

struct CompBlockResult {
    bool processed = false;                // false: no samples, nothing was rendered or measured
    bool sendMeters = false;               // send meterBlock() to the peer now
    double gainReductionNormalized = 0.0;  // the point for output parameter 11
};

// Speaker arrangements as the SDK's 64-bit bit sets.
constexpr uint64_t kCompSpeakerMono = 0x80000;  // centre speaker only
constexpr uint64_t kCompSpeakerStereo = 0x3;    // left and right

// Result of the bus negotiation: the buses to rebuild when accepted.
struct CompBusLayout {
    bool accepted = false;
    uint64_t main = kCompSpeakerStereo;       // "In" and "Out"
    uint64_t sidechain = kCompSpeakerStereo;  // "Sidechain"
};

// One or two inputs and one output; the first input equals the output and is mono or
// stereo; a second input (the sidechain) is mono or stereo.
CompBusLayout CompCheckBusArrangements(const uint64_t* inputs, int32_t numInputs, const uint64_t* outputs,
                                       int32_t numOutputs);

class CompProcessorCore {
public:
    // Work buffers are never grown while processing; longer blocks are split.
    static constexpr int32_t kMaxBlockCapacity = 65536;
    static constexpr int32_t kDefaultBlockCapacity = 1024;

    CompProcessorCore();

    // UI thread, processing off. A sample rate that is not positive and finite
    // becomes 48000. Returns false when the buffers cannot be sized (nothing changed).
    bool setup(double sampleRate, int32_t maxBlockSize);
    // Activation: filter states and gains cleared, coefficients from the stored rate.
    void activate();

    // Audio thread, at the start of each block before its parameter changes:
    // applies a state handed over by setState.
    void beginBlock();
    // The last value of one parameter queue. Ids above 10 and NaN are ignored,
    // others are clamped to 0..1. The core is rebuilt once, at the next process.
    void setParameter(uint32_t id, double normalized);
    // Rebuilds the core from the values set since the last rebuild (process does this first).
    void rebuildIfDirty();

    // Renders one block of numSamples. peerConnected: a controller can take messages.
    CompBlockResult process(const CompBuses<float>& buses, int32_t numSamples, bool peerConnected);
    CompBlockResult process(const CompBuses<double>& buses, int32_t numSamples, bool peerConnected);

    // State stream (UI thread, may run while process does).
    void writeState(uint8_t* out) const;  // kCompStateSize bytes
    // Refuses a short stream, an unknown version or a non-finite value as a whole.
    // Accepted values take effect at the next beginBlock (or setup/activate).
    bool setState(const uint8_t* data, size_t size);
    // The values the next getState writes (last applied or handed over).
    void stateValues(double* out) const;

    const CompMeterBlock& meterBlock() const { return meterBlock_; }
    const CompEngine& engine() const { return engine_; }  // as of the last rebuild
    double normalized(uint32_t id) const { return id < kCompParamCount ? normalized_[id] : 0.0; }
    bool bypass() const { return bypass_; }
    bool extSidechain() const { return extSidechain_; }
    double sampleRate() const { return sampleRate_; }
    int32_t blockCapacity() const { return capacity_; }
    int32_t meterCountdown() const { return meterCountdown_; }
    float heldPeakDb() const { return heldPeakDb_; }

private:
    template <typename T>
    CompBlockResult render(const CompBuses<T>& buses, int32_t numSamples, bool peerConnected);
    void applyValues(const double* values);
    void updateCore();
    void takePending();

    double normalized_[kCompParamCount];
    CompEngine engine_;
    CompMeterBlock meterBlock_;
    float heldPeakDb_ = -120.0f;
    int32_t meterCountdown_ = 0;
    std::vector<double> mainWork_[2];
    std::vector<double> sidechainWork_[2];
    int32_t capacity_ = 0;
    double sampleRate_ = 44100.0;  // the stored setup's rate
    bool bypass_ = false;
    bool extSidechain_ = false;
    bool dirty_ = false;  // values set that the core does not hold yet

    // setState -> process hand-over: the latest stream's values, taken whole.
    struct PendingValues {
        double values[kCompWritableCount];
    };
    StateSlot<PendingValues> pending_;
    // Values for getState, written by whoever applied or handed them over last.
    std::atomic<double> stateValues_[kCompWritableCount];
};

}  // namespace qelmar::compressor
