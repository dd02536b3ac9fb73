// What the equalizer's SDK processor delegates to: parameter table, engine, state hand-over,
// block processing and meters, with plain pointers, counts, ids and values.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "eq/eq_engine.h"
#include "eq/eq_meters.h"
#include "eq/eq_params.h"
#include "eq/eq_state.h"
#include "framework/state_slot.h"

namespace qelmar::eq {

class EqProcessorCore {
public:
    static constexpr int32_t kMaxBufferSamples = 1 << 16;  // larger blocks run in slices

    EqProcessorCore();
    EqProcessorCore(const EqProcessorCore&) = delete;
    EqProcessorCore& operator=(const EqProcessorCore&) = delete;

    // ---- UI thread, while not processing.
    // Prepares the engine at the rate, sizes the work buffers to max(16, maxSamplesPerBlock) and
    // clears the analyzer. A rate that is not a positive finite number keeps the last one.
    void setupProcessing(double sampleRate, int32_t maxSamplesPerBlock);
    // true: re-derives every band and prepares at the last setup's rate. Either way a state
    // still waiting for the audio thread is applied here.
    void setActive(bool active);

    // ---- UI thread, at any time (also while the audio thread processes).
    // Writes the 804-byte version-4 stream; 0 when capacity is too small.
    size_t getState(uint8_t* out, size_t capacity) const;
    // Checks a stream and hands its values to the audio thread (applied at the start of the next
    // block). Returns false, changing nothing, for a stream the reader refuses.
    bool setState(const uint8_t* data, size_t size);
    bool setState(const EqStateValues& values);

    // ---- any thread.
    // "qelmar.audition": the band to hear alone (0..7), anything else stops; returns the previous request.
    int32_t requestAudition(int32_t band) { return auditionRequest_.exchange(band); }
    // "qelmar.editor": the spectrum is analysed only while an editor shows it. While none does,
    // the ring and the hop countdown still run and a due meter block carries binCount 0.
    void setEditorOpen(bool open) { editorOpen_.store(open, std::memory_order_relaxed); }
    bool editorOpen() const { return editorOpen_.load(std::memory_order_relaxed); }

    // ---- audio thread, once per host block, in this order:
    // 1. beginBlock(): takes a state handed over by setState.
    void beginBlock();
    // 2. setParameter(id, value) for the last point of each parameter queue.
    //    Ids above 255 and NaN values are ignored; values are clamped to 0..1.
    void setParameter(uint32_t id, double normalized);
    // 3. process(): inputs and outputs of the main buses (channel counts 0 when a bus is missing).
    //    Returns true when the meter block is due to be sent to the peer now.
    bool process(const float* const* in, int32_t inChannels, float* const* out, int32_t outChannels, int32_t numSamples,
                 bool peerConnected);
    bool process(const double* const* in, int32_t inChannels, double* const* out, int32_t outChannels,
                 int32_t numSamples, bool peerConnected);

    // ---- read by the audio thread's owner (and by tests).
    const MeterBlock& meterBlock() const { return meterBlock_; }
    const EqEngine& engine() const { return engine_; }
    EqEngine& engine() { return engine_; }
    double normalized(uint32_t id) const { return id < kEqParamSlots ? normalized_[id] : 0.0; }
    bool bypass() const { return bypass_; }
    int32_t bufferCapacity() const { return capacity_; }
    double sampleRate() const { return setupRate_; }
    const EqAnalyzer& analyzer() const { return analyzer_; }

private:
    struct Pending {
        EqStateValues values;
        uint64_t generation = 0;
    };
    static constexpr int kPublished = 120;  // ids 0..119

    void updateBand(int b);
    void updateOutputTarget();
    void applyValues(const EqStateValues& values);
    bool takePending();
    void publish();
    void readPublished(double* values, uint64_t& generation) const;

    template <typename T>
    bool processT(const T* const* in, int32_t inChannels, T* const* out, int32_t outChannels, int32_t numSamples,
                  bool peerConnected);

    double normalized_[kEqParamSlots];
    EqEngine engine_;
    std::vector<double> work_[2];
    int32_t capacity_ = 0;
    bool bypass_ = false;
    bool dirty_ = true;
    double setupRate_ = 44100.0;
    MeterBlock meterBlock_;
    EqAnalyzer analyzer_;
    std::atomic<int32_t> auditionRequest_{-1};
    std::atomic<bool> editorOpen_{false};

    // setState to process: one slot, taken whole by the audio thread or left for the next block.
    StateSlot<Pending> slot_;
    uint64_t postedGeneration_ = 0;   // UI thread
    Pending lastPosted_;              // UI thread
    uint64_t appliedGeneration_ = 0;  // audio thread

    // The table as the audio thread last published it, for getState (sequence lock).
    std::atomic<uint32_t> publishSeq_{0};
    std::atomic<uint64_t> publishedBits_[kPublished];
    std::atomic<uint64_t> publishedGeneration_{0};
};

}  // namespace qelmar::eq
