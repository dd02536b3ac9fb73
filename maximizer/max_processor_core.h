// The maximizer processor without the plug-in SDK: parameters, state hand-over,
// bus handling and the meters. The SDK processor forwards to it.
#pragma once

#include "framework/state_slot.h"
#include "maximizer/max_engine.h"
#include "maximizer/max_params.h"
#include "maximizer/max_state.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelmar::maximizer {

// Channel pointers of one block. hasInput / hasOutput: the host passed bus 0 at all.
template <typename T>
struct MaxBuses {
    bool hasInput = false;
    const T* const* in = nullptr;
    int32_t inChannels = 0;
    bool hasOutput = false;
    T* const* out = nullptr;
    int32_t outChannels = 0;
};

// Normalized points of the output parameters 7..9 (0..24 dB, -48..6 dB, -48..6 dB).
struct MaxOutputMeters {
    double gainReduction = 0.0;
    double inputPeak = 0.0;
    double outputPeak = 0.0;
};
static_assert(sizeof(MaxOutputMeters) == 24, "three doubles");

MaxOutputMeters MaxComputeMeters(double blockReductionDb, double inputPeak, double outputPeak, bool bypass);

struct MaxBlockResult {
    bool processed = false;  // false: nothing rendered, send no meter points
    MaxOutputMeters meters;
};

class MaxProcessorCore {
public:
    // Work buffers are never grown while processing; longer blocks are split.
    static constexpr int32_t kMaxBlockCapacity = 65536;
    static constexpr int32_t kDefaultBlockCapacity = 1024;

    MaxProcessorCore();

    // UI thread, processing off. A sample rate that is not positive and finite
    // becomes 48000. Returns false when the buffers cannot be sized (nothing changed).
    bool setup(double sampleRate, int32_t maxBlockSize);
    // Activation: the engine restarts at the stored rate (limiters empty, auto gain kept).
    void activate();

    // Audio thread, at the start of each block before its parameter changes:
    // applies a state handed over by setState, engine included.
    void beginBlock();
    // The last value of one parameter queue. Ids above 6 and NaN are ignored,
    // others are clamped to 0..1. The engine follows at rebuildIfDirty.
    void setParameter(uint32_t id, double normalized);
    // Derives the engine's settings once from the values set since the last call
    // (nothing when none changed). process calls it first.
    void rebuildIfDirty();

    MaxBlockResult process(const MaxBuses<float>& buses, int32_t numSamples);
    MaxBlockResult process(const MaxBuses<double>& buses, int32_t numSamples);

    // L + 39 of the last prepare.
    uint32_t latencySamples() const { return static_cast<uint32_t>(engine_.latency()); }

    // State stream (UI thread, may run while process does).
    void writeState(uint8_t* out) const;  // kMaxStateSize bytes
    // Refuses a short stream, an unknown version or a non-finite value as a whole.
    // Accepted values take effect at the next beginBlock (or setup/activate).
    bool setState(const uint8_t* data, size_t size);
    // The values the next writeState writes (last applied or handed over).
    void stateValues(double* out) const;

    const MaxEngine& engine() const { return engine_; }  // as of the last rebuild
    double normalized(uint32_t id) const { return id < kMaxParamCount ? normalized_[id] : 0.0; }
    bool bypass() const { return bypass_; }
    double sampleRate() const { return sampleRate_; }
    int32_t blockCapacity() const { return capacity_; }

private:
    template <typename T>
    MaxBlockResult render(const MaxBuses<T>& buses, int32_t numSamples);
    void applyParameter(uint32_t id, double normalized);
    void updateEngine();
    void takePending();

    double normalized_[kMaxParamCount];
    MaxEngine engine_;
    std::vector<double> workBuffers_[2];
    int32_t capacity_ = 0;
    double sampleRate_ = 44100.0;  // the stored setup's rate
    bool bypass_ = false;
    bool dirty_ = false;  // a value changed since the engine's settings were derived

    // setState -> process hand-over: the latest stream's values, taken whole.
    struct PendingValues {
        double values[kMaxWritableCount];
    };
    StateSlot<PendingValues> pending_;
    // Values for getState, written by whoever applied or handed them over last.
    std::atomic<double> stateValues_[kMaxWritableCount];
};

}  // namespace qelmar::maximizer
