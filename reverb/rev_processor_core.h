// Everything the reverb's audio processor does that needs no SDK type: parameter values,
// state hand-over, controller map, block processing and meter points.
#pragma once

#include "framework/state_slot.h"
#include "reverb/rev_meters.h"
#include "reverb/rev_midi.h"
#include "reverb/rev_params.h"
#include "reverb/rev_state.h"
#include "reverb/reverb_engine.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qelmar::reverb {

// Parameter ids the controller maps MIDI controllers 0..127 to (IMidiMapping); a point of
// value v on id kRevMidiCcParamFirst + cc is controller cc with the value round(v * 127).
constexpr int32_t kRevMidiCcParamFirst = 1000;
constexpr int32_t kRevMidiCcParamCount = 128;
inline bool RevIsMidiCcParam(int32_t id)
{
    return id >= kRevMidiCcParamFirst && id < kRevMidiCcParamFirst + kRevMidiCcParamCount;
}

// Largest block the core sizes its scratch for; longer blocks are processed in slices.
constexpr int32_t kRevMaxScratchBlock = 65536;
constexpr int32_t kRevMinScratchBlock = 16;

// The host's parameter change queues of one block.
class RevParamInput {
public:
    virtual ~RevParamInput() = default;
    virtual int32_t queueCount() const = 0;
    // Parameter id of a queue; negative for a missing queue.
    virtual int32_t queueId(int32_t queue) const = 0;
    virtual int32_t pointCount(int32_t queue) const = 0;
    virtual bool point(int32_t queue, int32_t index, int32_t& sampleOffset, double& value) const = 0;
};

// The host's input events of one block.
class RevEventInput {
public:
    virtual ~RevEventInput() = default;
    virtual int32_t eventCount() const = 0;
    // True when event index was read and is a controller event (kLegacyMIDICCOutEvent):
    // cc is its controller number (0..127), value its signed 8-bit value.
    virtual bool controller(int32_t index, int32_t& cc, int32_t& value) const = 0;
};

// Output parameter changes: one point at sample offset 0 per call.
class RevOutputSink {
public:
    virtual ~RevOutputSink() = default;
    virtual void addPoint(int32_t id, double value) = 0;
};

// One call of process. Audio: either the 32-bit or the 64-bit pointers; a missing bus is
// given as hasInputBus / hasOutputBus false.
struct RevBlock {
    const RevParamInput* params = nullptr;
    const RevEventInput* events = nullptr;
    RevOutputSink* output = nullptr;
    int32_t numSamples = 0;
    bool hasInputBus = false;
    bool hasOutputBus = false;
    int32_t inputChannels = 0;
    int32_t outputChannels = 0;
    const float* const* in32 = nullptr;
    float* const* out32 = nullptr;
    const double* const* in64 = nullptr;
    double* const* out64 = nullptr;
};

class RevProcessorCore {
public:
    RevProcessorCore();
    RevProcessorCore(const RevProcessorCore&) = delete;
    RevProcessorCore& operator=(const RevProcessorCore&) = delete;

    // UI thread, processing stopped: prepare at sampleRate, scratch for maxBlock samples.
    void setupProcessing(double sampleRate, int32_t maxBlockSize);
    // UI thread, processing stopped: activation clears every ring (prepare again).
    void setActive(bool active);

    // Audio thread: one host block.
    void process(const RevBlock& block);

    // Processing stopped: the render runs at most this instruction-set variant (for tests).
    void limitRenderVariant(int variant) { engine_.limitRenderVariant(variant); }

    // UI thread: a stream to restore. The values reach the audio thread at the start of the
    // next block (or the next setupProcessing / setActive). False leaves everything unchanged.
    bool setState(const uint8_t* data, size_t size);
    // UI thread: the current state as a version 2 stream; 0 when capacity is too small.
    size_t getState(uint8_t* out, size_t capacity) const;

    // Any thread: the learn target chosen in the view, as parameter 225's normalized value.
    void setLearnTarget(double normalized);

    // Audio thread (or tests with processing stopped).
    double normalized(int id) const { return (id >= 0 && id < kRevParamCount) ? normalized_[id] : 0.0; }
    bool bypassed() const { return bypassed_; }
    const RevMidiMap& midiMap() const { return map_; }
    const ReverbEngine& engine() const { return engine_; }
    const RevMeterValues& lastMeters() const { return meters_; }
    // Any thread: the tail the current settings give (kReverbInfiniteTail while frozen).
    uint32_t tailSamples() const { return tailSamples_.load(std::memory_order_relaxed); }
    int32_t scratchCapacity() const { return static_cast<int32_t>(scratchL_.size()); }
    double sampleRate() const { return sampleRate_; }

private:
    bool applyValue(int id, double value);  // true when accepted
    void rebuildIfDirty();
    void takePendingState();
    void publish(int id);
    void publishMap();
    void handleController(int cc, int value, RevOutputSink* out);
    void handleMidiCcQueues(const RevParamInput& params, RevOutputSink* out);
    template <typename Sample>
    void processAudio(const Sample* const* in, Sample* const* out, int channels, int32_t n);

    // Audio-thread state.
    double normalized_[kRevParamCount];
    ReverbEngine engine_;
    RevMidiMap map_;
    std::vector<float> scratchL_, scratchR_;
    bool bypassed_ = false;
    bool dirty_ = false;
    RevMeterValues meters_{};
    double sampleRate_ = 44100.0;

    // Values as the UI thread may read them (getState).
    std::atomic<double> published_[kRevParamCount];
    std::atomic<int32_t> publishedMapCount_{0};
    std::atomic<int32_t> publishedMapCcs_[kRevMidiMapCapacity];
    std::atomic<int32_t> publishedMapTargets_[kRevMidiMapCapacity];

    // State hand-over from setState: the values of every stream not yet taken, later ones on top.
    struct PendingState {
        bool present[kRevParamCount] = {};
        double values[kRevParamCount] = {};
        bool hasMap = false;
        RevMidiMap map;
    };
    StateSlot<PendingState> slot_;

    std::atomic<double> learnTarget_{0.0};
    // Taken from the engine after every coefficient update.
    std::atomic<uint32_t> tailSamples_{0};
};

}  // namespace qelmar::reverb
