/*
 * Runs the maximizer engine on host blocks of float or double samples and keeps its parameters in
 * step. Values arrive through setParameter or, from setState, through the pending_ slot that
 * takePending empties; both end in applyParameter, which sets dirty_ for all but bypass, and
 * rebuildIfDirty turns that into one engine update. render copies each slice into double work
 * buffers, processes it there and copies it back. stateValues_ mirrors the writable parameters in
 * atomics, so the state can be written while audio runs.
 */
#include "maximizer/max_processor_core.h"

#include "framework/dsp_math.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace qelmar::maximizer {

namespace {

double PeakToNormalized(double peak)
{
    // The floor of 1e-6 (-120 dB) keeps silence out of the logarithm. A peak of 1.0 is 0 dB and
    // gives 48 / 54, about 0.89.
    const double db = GainToDb(std::max(1e-6, peak));
    return std::min(1.0, std::max(0.0, (db + 48.0) / 54.0));
}

template <typename T>
inline double SafeSample(T x)
{
    // A NaN or infinity would stay in the feedback states of the engine's filters, so it becomes
    // silence.
    const double v = static_cast<double>(x);
    return std::isfinite(v) ? v : 0.0;
}

}  // namespace

MaxOutputMeters MaxComputeMeters(double blockReductionDb, double inputPeak, double outputPeak, bool bypass)
{
    MaxOutputMeters m;
    // 6 dB of reduction gives 0.25; 24 dB and more give 1.
    m.gainReduction = bypass ? 0.0 : std::min(std::max(0.0, blockReductionDb) / 24.0, 1.0);
    m.inputPeak = PeakToNormalized(inputPeak);
    m.outputPeak = PeakToNormalized(bypass ? inputPeak : outputPeak);
    return m;
}

MaxProcessorCore::MaxProcessorCore()
{
    for (int i = 0; i < kMaxParamCount; ++i)
        normalized_[i] = MaxDefaultNormalized(i);
    for (int i = 0; i < kMaxWritableCount; ++i)
        stateValues_[i].store(normalized_[i], std::memory_order_relaxed);
    capacity_ = kDefaultBlockCapacity;
    for (auto& b : workBuffers_)
        b.assign(static_cast<size_t>(capacity_), 0.0);
    engine_.setSpanCapacity(capacity_);
    engine_.prepare(sampleRate_);
    updateEngine();
}

bool MaxProcessorCore::setup(double sampleRate, int32_t maxBlockSize)
{
    const int32_t capacity = std::min(kMaxBlockCapacity, std::max<int32_t>(16, maxBlockSize));
    try {
        // Both work buffers are built aside and swapped in after the last step that can throw, so
        // a failed allocation leaves workBuffers_ at the length that capacity_ tells render to
        // use.
        std::vector<double> fresh[2];
        for (auto& b : fresh)
            b.assign(static_cast<size_t>(capacity), 0.0);
        engine_.setSpanCapacity(capacity);
        for (int ch = 0; ch < 2; ++ch)
            workBuffers_[ch].swap(fresh[ch]);
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity_ = capacity;
    sampleRate_ = SanitizeSampleRate(sampleRate);
    engine_.prepare(sampleRate_);
    takePending();
    // Runs even when takePending found nothing, so the settings are applied again after prepare.
    updateEngine();
    return true;
}

void MaxProcessorCore::activate()
{
    engine_.prepare(sampleRate_);
    takePending();
    updateEngine();
}

void MaxProcessorCore::beginBlock()
{
    takePending();
}

void MaxProcessorCore::takePending()
{
    PendingValues taken;
    if (!pending_.take([&](const PendingValues& p) { taken = p; }))
        return;
    // Goes through applyParameter so that bypass and stateValues_ follow as well.
    for (int i = 0; i < kMaxWritableCount; ++i)
        applyParameter(static_cast<uint32_t>(i), taken.values[i]);
    rebuildIfDirty();
}

void MaxProcessorCore::setParameter(uint32_t id, double normalized)
{
    if (id >= static_cast<uint32_t>(kMaxWritableCount) || std::isnan(normalized))
        return;
    applyParameter(id, normalized);
}

void MaxProcessorCore::applyParameter(uint32_t id, double normalized)
{
    const double v = Clamp01(normalized);
    normalized_[id] = v;
    stateValues_[id].store(v, std::memory_order_relaxed);
    // The engine settings are built from parameters 0..5 alone, so bypass goes straight to the
    // engine and both limiters and needs no rebuild.
    if (id == kMaxBypass) {
        const bool on = v > 0.5;
        bypass_ = on;
        engine_.bypass = on;
        engine_.limiter.bypass = on;
        engine_.referenceLimiter.bypass = on;
        return;
    }
    dirty_ = true;
}

void MaxProcessorCore::rebuildIfDirty()
{
    if (dirty_)
        updateEngine();
}

void MaxProcessorCore::updateEngine()
{
    engine_.applySettings(BuildMaxSettings(normalized_));
    dirty_ = false;
}

MaxBlockResult MaxProcessorCore::process(const MaxBuses<float>& buses, int32_t numSamples)
{
    return render(buses, numSamples);
}

MaxBlockResult MaxProcessorCore::process(const MaxBuses<double>& buses, int32_t numSamples)
{
    return render(buses, numSamples);
}

template <typename T>
MaxBlockResult MaxProcessorCore::render(const MaxBuses<T>& buses, int32_t numSamples)
{
    // Done before the early return, so parameter changes sent without audio still reach the
    // engine.
    rebuildIfDirty();
    MaxBlockResult result;
    if (!buses.hasInput || !buses.hasOutput || numSamples <= 0)
        return result;
    const int32_t inCh = buses.in ? buses.inChannels : 0;
    const int32_t outCh = buses.out ? buses.outChannels : 0;
    const int32_t ch = std::min(inCh, outCh);
    // At most two channels are processed: mono into stereo gives 1, six into six gives 2.
    const int32_t k = ch <= 0 ? 0 : std::min<int32_t>(ch, 2);

    engine_.beginBlock();
    double* work[2] = {workBuffers_[0].data(), workBuffers_[1].data()};
    // With a capacity of 1024, a block of 2500 samples runs as slices of 1024, 1024 and 452.
    for (int32_t offset = 0; offset < numSamples; offset += capacity_) {
        const int32_t n = std::min(capacity_, numSamples - offset);
        // All inputs of the slice are copied before any output is written, so a channel's input
        // and output may be the same buffer. A null input pointer counts as silence.
        for (int32_t c = 0; c < k; ++c) {
            const T* src = buses.in[c];
            double* dst = work[c];
            if (src) {
                for (int32_t i = 0; i < n; ++i)
                    dst[i] = SafeSample(src[offset + i]);
            } else {
                std::fill(dst, dst + n, 0.0);
            }
        }
        engine_.processSlice(work, ch <= 0 ? ch : k, n);
        for (int32_t c = 0; c < k; ++c) {
            T* dst = buses.out[c];
            if (!dst)
                continue;
            for (int32_t i = 0; i < n; ++i)
                dst[offset + i] = static_cast<T>(work[c][i]);
        }
    }
    result.processed = true;
    result.meters =
        MaxComputeMeters(engine_.limiter.blockReductionDb, engine_.inputPeak, engine_.limiter.blockOutputPeak, bypass_);
    return result;
}

void MaxProcessorCore::writeState(uint8_t* out) const
{
    double values[kMaxWritableCount];
    stateValues(values);
    MaxWriteState(values, out);
}

void MaxProcessorCore::stateValues(double* out) const
{
    for (int i = 0; i < kMaxWritableCount; ++i)
        out[i] = stateValues_[i].load(std::memory_order_relaxed);
}

bool MaxProcessorCore::setState(const uint8_t* data, size_t size)
{
    double values[kMaxWritableCount];
    if (!MaxReadState(data, size, values))
        return false;
    // stateValues_ is updated here too, so a writeState before the next beginBlock already returns
    // the new values.
    pending_.post([&](PendingValues& p, bool) {
        for (int i = 0; i < kMaxWritableCount; ++i) {
            p.values[i] = values[i];
            stateValues_[i].store(values[i], std::memory_order_relaxed);
        }
    });
    return true;
}

}  // namespace qelmar::maximizer
