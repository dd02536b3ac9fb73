/*
 * Runs the equalizer between host and engine: it turns normalized parameters into band settings,
 * filters blocks and measures levels. A parameter change is written to normalized_ first, and the
 * engine settings are derived from that table. States given to setState wait in slot_ until
 * takePending replays them through setParameter. publish then copies the table into atomics, from
 * which getState reads without blocking the audio thread. Each block needs beginBlock,
 * setParameter and process in that order, so that a block's own parameter changes override a state
 * taken in the same block.
 */
#include "eq/eq_processor_core.h"

#include "framework/dsp_math.h"

#include "framework/cpu_features.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

namespace qelmar::eq {
namespace {

// The bit pattern of a double, so that the published table can sit in integer atomics. memcpy
// copies the bytes without breaking the aliasing rules, and FromBits reverses it exactly.
uint64_t Bits(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return u;
}

double FromBits(uint64_t u)
{
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

// The floor keeps silence away from the logarithm of zero. A NaN level also ends at the floor,
// because std::max returns its first argument when the comparison is false.
float LevelDb(double v)
{
    return static_cast<float>(GainToDb(std::max(1e-9, v)));
}

using Lanes = double __attribute__((vector_size(16)));

// Adds the largest |x| and the sum of squares of n samples into four lanes (two vectors).
// Inlined, also into AddLevelsAvx: a jump from VEX code into it would leave the upper halves of
// the vector registers in use for the code after it.
template <typename T>
__attribute__((always_inline)) inline void AddLevels(const T* x, int32_t n, Lanes* peak, Lanes* sum)
{
    const auto level = [](Lanes v, Lanes& pk, Lanes& sm) {
        const Lanes a = v < 0.0 ? -v : v;
        // A NaN sample fails the comparison and leaves the peak as it was, but it does carry into
        // the sum of squares below.
        pk = a > pk ? a : pk;
        sm += v * v;
    };
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        level(Lanes{static_cast<double>(x[i]), static_cast<double>(x[i + 1])}, peak[0], sum[0]);
        level(Lanes{static_cast<double>(x[i + 2]), static_cast<double>(x[i + 3])}, peak[1], sum[1]);
    }
    // The remaining one to three samples all go to the first lane. With n = 6, samples 0..3 fill
    // the four lanes and samples 4 and 5 both land in lane 0; the 0.0 beside them changes neither
    // level.
    for (; i < n; ++i)
        level(Lanes{static_cast<double>(x[i]), 0.0}, peak[0], sum[0]);
}

// AddLevels in four-lane VEX code: lane j takes the same samples in the same order, so the same bits.
using Lanes4 = double __attribute__((vector_size(32)));

__attribute__((target("avx"), always_inline)) inline void Load4(const float* p, Lanes4& out)
{
    using v4f = float __attribute__((vector_size(16)));
    v4f f;
    std::memcpy(&f, p, sizeof f);
    out = __builtin_convertvector(f, Lanes4);
}

__attribute__((target("avx"), always_inline)) inline void Load4(const double* p, Lanes4& out)
{
    std::memcpy(&out, p, sizeof out);
}

template <typename T>
__attribute__((target("avx"))) void AddLevelsAvx(const T* x, int32_t n, Lanes* peak, Lanes* sum)
{
    using v4d = Lanes4;
    // Starts from the totals so far, since the caller adds up several slices and channels in the
    // same lanes.
    v4d pk = {peak[0][0], peak[0][1], peak[1][0], peak[1][1]};
    v4d sm = {sum[0][0], sum[0][1], sum[1][0], sum[1][1]};
    int32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        v4d v;
        Load4(x + i, v);
        const v4d a = v < 0.0 ? -v : v;
        pk = a > pk ? a : pk;
        sm += v * v;
    }
    // The lanes go back before the tail runs, because AddLevels continues from peak and sum in
    // memory. At most three samples are left, so it only runs its single-sample loop.
    peak[0] = Lanes{pk[0], pk[1]};
    peak[1] = Lanes{pk[2], pk[3]};
    sum[0] = Lanes{sm[0], sm[1]};
    sum[1] = Lanes{sm[2], sm[3]};
    AddLevels(x + i, n - i, peak, sum);
}

// Read once at load, so that process never takes a guard.
const bool kLevelsAvx = CpuHas(CpuLevel::kAvx);

template <typename T>
void AddLevelsFast(const T* x, int32_t n, Lanes* peak, Lanes* sum)
{
    if (kLevelsAvx)
        AddLevelsAvx(x, n, peak, sum);
    else
        AddLevels(x, n, peak, sum);
}

// Later values win; ids only the earlier stream holds keep its values.
void MergeInto(EqStateValues& older, const EqStateValues& newer)
{
    // Index i means the same id in both, as each version is a prefix of EqStateIds. A 42-value
    // state over a waiting 100-value one replaces entries 0..41 and keeps 42..99.
    for (int i = 0; i < newer.count; ++i)
        older.values[i] = newer.values[i];
    // Count and version move together, so the merged values still match what EqStateValueCount
    // gives for their version. A shorter newer state leaves both alone.
    if (newer.count > older.count) {
        older.count = newer.count;
        older.version = newer.version;
    }
}

}  // namespace

EqProcessorCore::EqProcessorCore()
{
    // The table has to be filled before updateBand, which reads all its settings from it.
    for (uint32_t id = 0; id < kEqParamSlots; ++id)
        normalized_[id] = EqDefaultNormalized(id);
    for (int b = 0; b < kEqBandCount; ++b)
        updateBand(b);
    for (auto& w : work_)
        w.assign(1024, 0.0);
    capacity_ = 1024;
    meterBlock_ = InitialMeterBlock();
    analyzer_.reset(engine_.sampleRate);
    for (auto& p : publishedBits_)
        p.store(0, std::memory_order_relaxed);
    // Makes the defaults readable, so getState gives a full state even before the first block.
    publish();
}

// Adds the two gains in decibels: an output of -3 dB with an active auto gain of 2 dB gives a
// target of -1 dB. Call it after either gain or the switch has changed.
void EqProcessorCore::updateOutputTarget()
{
    engine_.outputSmooth.target = engine_.outputDb + (engine_.autoGainOn ? engine_.autoGainDb : 0.0);
}

// Derives the whole band again from normalized_, whichever of its parameters changed, so the table
// must be written first. Switches are on only above 0.5; exactly 0.5 is off. Frequency, gain and Q
// also become smoothing targets.
void EqProcessorCore::updateBand(int b)
{
    BandSetting& s = engine_.bands[b];
    const double* n = normalized_;
    s.on = n[EqBandOnId(b)] > 0.5;
    s.type = EqTypeFromNormalized(n[EqBandTypeId(b)]);
    s.freqHz = EqKindToPlain(kEqKindFreq, n[EqBandFreqId(b)]);
    s.gainDb = EqKindToPlain(kEqKindGain, n[EqBandGainId(b)]);
    s.q = EqKindToPlain(kEqKindQ, n[EqBandQId(b)]);
    s.mute = n[EqMuteId(b)] > 0.5;
    s.solo = n[EqSoloId(b)] > 0.5;
    s.dynOn = n[EqDynOnId(b)] > 0.5;
    s.dynThresholdDb = EqKindToPlain(kEqKindThreshold, n[EqDynThresholdId(b)]);
    s.dynRangeDb = EqKindToPlain(kEqKindRange, n[EqDynRangeId(b)]);
    s.dynAttackMs = EqKindToPlain(kEqKindAttack, n[EqDynAttackId(b)]);
    s.dynReleaseMs = EqKindToPlain(kEqKindRelease, n[EqDynReleaseId(b)]);
    engine_.freqSmooth[b].target = s.freqHz;
    engine_.gainSmooth[b].target = s.gainDb;
    engine_.qSmooth[b].target = s.q;
    engine_.updateActiveBands();
    // Comes last, so that the target is formed from the auto gain as it stands after the active
    // bands were updated.
    updateOutputTarget();
}

// Stores the value, marks the table for publishing and updates the part of the engine the id
// belongs to. An id below kEqParamSlots that matches no branch is only stored.
void EqProcessorCore::setParameter(uint32_t id, double value)
{
    if (id >= static_cast<uint32_t>(kEqParamSlots) || std::isnan(value))
        return;
    const double n = Clamp01(value);
    normalized_[id] = n;
    dirty_ = true;
    if (id < 40) {
        // Five consecutive ids make up a band: id 17 belongs to band 3, and in the next range id
        // 63 gives (63 - 40) / 5 = 4.
        updateBand(static_cast<int>(id / 5));
    } else if (id < 80) {
        updateBand(static_cast<int>((id - 40) / 5));
    } else if (id == kEqOutputId) {
        engine_.outputDb = EqKindToPlain(kEqKindOutput, n);
        updateOutputTarget();
    } else if (id == kEqBypassId) {
        bypass_ = n > 0.5;
    } else if (id == kEqPhaseInvertId) {
        engine_.phaseInvert = n > 0.5;
    } else if (id == kEqAutoGainId) {
        engine_.autoGainOn = n > 0.5;
        // Must run before updateOutputTarget, which adds the computed gain.
        engine_.computeAutoGain();
        updateOutputTarget();
    } else if (id >= kEqMuteIdBase && id < kEqSoloIdBase) {
        updateBand(static_cast<int>(id - kEqMuteIdBase));
    } else if (id >= kEqSoloIdBase && id < kEqSoloIdBase + 8) {
        updateBand(static_cast<int>(id - kEqSoloIdBase));
    }
}

void EqProcessorCore::applyValues(const EqStateValues& values)
{
    for (int i = 0; i < values.count; ++i)
        setParameter(EqStateIds[i], values.values[i]);
}

bool EqProcessorCore::takePending()
{
    return slot_.take([this](const Pending& p) {
        applyValues(p.values);
        // Kept with the values, so that the next publish shows getState both the table and the
        // state it includes.
        appliedGeneration_ = p.generation;
        // Needed besides the flag set by setParameter: a state without values sets no parameter,
        // yet its generation must still be published.
        dirty_ = true;
    });
}

// The writing side of the sequence lock. The number is odd while the table changes and even when
// it is whole, for example 6, then 7, then 8. This relies on one writer at a time: the audio
// thread, or the UI thread while nothing is processing.
void EqProcessorCore::publish()
{
    const uint32_t s = publishSeq_.load(std::memory_order_relaxed);
    publishSeq_.store(s + 1, std::memory_order_relaxed);
    // Pairs with the acquire fence in readPublished. A reader that saw any new value then also
    // sees the changed number and tries again; without the fence it could accept a mix of old and
    // new values.
    std::atomic_thread_fence(std::memory_order_release);
    for (int i = 0; i < kPublished; ++i)
        publishedBits_[i].store(Bits(normalized_[i]), std::memory_order_relaxed);
    publishedGeneration_.store(appliedGeneration_, std::memory_order_relaxed);
    publishSeq_.store(s + 2, std::memory_order_release);
    dirty_ = false;
}

// Copies the table until the number is even and the same before and after the copy. It never holds
// up the writer; only the reader repeats. It fills ids 0..119 and leaves the rest of the caller's
// table alone.
void EqProcessorCore::readPublished(double* values, uint64_t& generation) const
{
    for (;;) {
        const uint32_t s1 = publishSeq_.load(std::memory_order_acquire);
        if (s1 & 1u) {
            std::this_thread::yield();
            continue;
        }
        for (int i = 0; i < kPublished; ++i)
            values[i] = FromBits(publishedBits_[i].load(std::memory_order_relaxed));
        generation = publishedGeneration_.load(std::memory_order_relaxed);
        // Keeps the value loads above ahead of the second look at the number, which would
        // otherwise prove nothing about them.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (publishSeq_.load(std::memory_order_relaxed) == s1)
            return;
    }
}

size_t EqProcessorCore::getState(uint8_t* out, size_t capacity) const
{
    double table[kEqParamSlots] = {};
    uint64_t generation = 0;
    readPublished(table, generation);
    // A state the audio thread has not taken yet is what the next block will hold.
    if (generation < postedGeneration_) {
        // With generation 3 published and 4 posted, the posted values are laid over the table.
        // lastPosted_ already includes any states merged in the slot, and the clamp matches
        // setParameter, so the saved values do not change when the state is taken.
        for (int i = 0; i < lastPosted_.values.count; ++i)
            table[EqStateIds[i]] = Clamp01(lastPosted_.values.values[i]);
    }
    return EqWriteState(table, out, capacity);
}

bool EqProcessorCore::setState(const uint8_t* data, size_t size)
{
    EqStateValues values;
    if (EqReadState(data, size, values) != EqStateError::None)
        return false;
    return setState(values);
}

// Also reached without the byte reader, so count, version and finiteness are checked here, all
// before anything is posted.
bool EqProcessorCore::setState(const EqStateValues& values)
{
    if (EqStateValueCount(values.version) != values.count)
        return false;
    for (int i = 0; i < values.count; ++i)
        if (!std::isfinite(values.values[i]))
            return false;
    slot_.post([&](Pending& p, bool pending) {
        // A state still waiting is merged, not replaced. Otherwise a short state arriving before
        // the next block would drop the ids that only the earlier one holds.
        if (pending)
            MergeInto(p.values, values);
        else
            p.values = values;
        p.generation = ++postedGeneration_;
        // The UI thread's own copy, so that getState need not look into the slot the audio thread
        // takes from.
        lastPosted_ = p;
    });
    return true;
}

void EqProcessorCore::setupProcessing(double sampleRate, int32_t maxSamplesPerBlock)
{
    // Applied before prepare, so the engine is prepared with the settings of the waiting state.
    takePending();
    if (std::isfinite(sampleRate) && sampleRate > 0.0)
        setupRate_ = sampleRate;
    engine_.prepare(setupRate_);
    // A request of 0 gives 16 samples and one of 100000 gives 65536. Allocating here spares
    // process from doing so.
    const int32_t size = std::min(std::max(static_cast<int32_t>(16), maxSamplesPerBlock), kMaxBufferSamples);
    for (auto& w : work_)
        w.assign(static_cast<size_t>(size), 0.0);
    capacity_ = size;
    analyzer_.reset(setupRate_);
    // Nothing may be processed for a while, so the applied state is made readable now and not at
    // the next block.
    publish();
}

void EqProcessorCore::setActive(bool active)
{
    takePending();
    if (active) {
        // Settings and smoothing targets are brought in line with the table before prepare runs on
        // them.
        for (int b = 0; b < kEqBandCount; ++b)
            updateBand(b);
        engine_.prepare(setupRate_);
    }
    publish();
}

void EqProcessorCore::beginBlock()
{
    takePending();
}

bool EqProcessorCore::process(const float* const* in, int32_t inChannels, float* const* out, int32_t outChannels,
                              int32_t numSamples, bool peerConnected)
{
    return processT(in, inChannels, out, outChannels, numSamples, peerConnected);
}

bool EqProcessorCore::process(const double* const* in, int32_t inChannels, double* const* out, int32_t outChannels,
                              int32_t numSamples, bool peerConnected)
{
    return processT(in, inChannels, out, outChannels, numSamples, peerConnected);
}

template <typename T>
bool EqProcessorCore::processT(const T* const* in, int32_t inChannels, T* const* out, int32_t outChannels,
                               int32_t numSamples, bool peerConnected)
{
    // Comes before the early return, so that parameter changes sent without audio still reach
    // getState.
    if (dirty_)
        publish();
    const int32_t channels = std::min(inChannels, outChannels);
    if (!in || !out || numSamples <= 0 || channels <= 0)
        return false;
    const int32_t processed = std::min(channels, static_cast<int32_t>(2));

    engine_.bypass = bypass_;
    const int32_t request = auditionRequest_.load(std::memory_order_acquire);
    if (request != engine_.auditionBand)
        engine_.setAuditionBand(request);

    // Slices of whole sub-blocks, so a long block filters exactly as if in one go.
    const int32_t slice = std::max(EqEngine::kSubBlock, capacity_ / EqEngine::kSubBlock * EqEngine::kSubBlock);
    double* work[2] = {work_[0].data(), work_[1].data()};
    // Four partial sums and peaks per level, added at the end.
    Lanes inPeak[2] = {}, inSum[2] = {}, outPeak[2] = {}, outSum[2] = {};
    for (int32_t off = 0; off < numSamples; off += slice) {
        const int32_t len = std::min(slice, numSamples - off);
        for (int32_t ch = 0; ch < processed; ++ch) {
            const T* src = in[ch];
            double* w = work[ch];
            // A missing input channel is filtered as silence, so the engine always gets every
            // channel it is told of.
            if (src) {
                for (int32_t i = 0; i < len; ++i)
                    w[i] = static_cast<double>(src[off + i]);
            } else {
                std::fill(w, w + len, 0.0);
            }
        }
        // Filters in place in the double buffers. The host's input is still intact afterwards, so
        // its level can be read below.
        engine_.processBlock(work, processed, len);
        analyzer_.feed(work[0], processed >= 2 ? work[1] : nullptr, len);
        // Input and output levels in one pass, reading each input sample before its output may
        // overwrite it. A left output on the right input is written once the right input has been read.
        const bool crossed = processed >= 2 && out[0] && static_cast<const void*>(out[0]) == in[1];
        for (int32_t ch = 0; ch < processed; ++ch) {
            const T* src = in[ch];
            T* dst = ch == 0 && crossed ? nullptr : out[ch];
            const double* w = work[ch];
            if (src)  // a missing input adds zeros, which change neither level
                AddLevelsFast(src + off, len, inPeak, inSum);
            // Measured on the double result, before it is narrowed to the host's sample type.
            AddLevelsFast(w, len, outPeak, outSum);
            if (dst)
                for (int32_t i = 0; i < len; ++i)
                    dst[off + i] = static_cast<T>(w[i]);
        }
        if (crossed)
            for (int32_t i = 0; i < len; ++i)
                out[0][off + i] = static_cast<T>(work[0][i]);
    }

    // Both channels share one mean: two channels of 512 samples divide by 1024. Converting before
    // the multiplication keeps the product out of integer range limits.
    const double count = std::max(1.0, static_cast<double>(processed) * numSamples);
    const auto peak = [](const Lanes* v) { return std::max(std::max(v[0][0], v[0][1]), std::max(v[1][0], v[1][1])); };
    const auto sum = [](const Lanes* v) { return (v[0][0] + v[0][1]) + (v[1][0] + v[1][1]); };
    meterBlock_.inputPeakDb = LevelDb(peak(inPeak));
    meterBlock_.inputRmsDb = LevelDb(std::sqrt(sum(inSum) / count));
    meterBlock_.outputPeakDb = LevelDb(peak(outPeak));
    meterBlock_.outputRmsDb = LevelDb(std::sqrt(sum(outSum) / count));
    const double fs = engine_.sampleRate;
    meterBlock_.outputPeakHoldDb = analyzer_.updatePeakHold(meterBlock_.outputPeakDb, numSamples, fs);
    for (int b = 0; b < kEqBandCount; ++b)
        meterBlock_.dynGainDb[b] = static_cast<float>(engine_.dynGainDb[b]);
    // Called for every block with audio, even with no editor open, so that the countdown keeps
    // running. The levels above are refreshed whether or not a block is due.
    if (!analyzer_.hop(numSamples, fs, peerConnected))
        return false;
    if (editorOpen_.load(std::memory_order_relaxed)) {
        analyzer_.analyze(fs, meterBlock_);
    } else {
        // Nobody shows the spectrum: no analysis, and no stale one passed on as current.
        meterBlock_.sampleRate = static_cast<float>(std::max(fs, 8000.0));
        meterBlock_.binCount = 0;
    }
    return true;
}

template bool EqProcessorCore::processT<float>(const float* const*, int32_t, float* const*, int32_t, int32_t, bool);
template bool EqProcessorCore::processT<double>(const double* const*, int32_t, double* const*, int32_t, int32_t, bool);

}  // namespace qelmar::eq
