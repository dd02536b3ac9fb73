/*
 * Runs the compressor on host blocks of float or double samples and derives the meters from them.
 * Parameter changes and restored states end up in one array of normalized values, from which the
 * engine is rebuilt before it renders. A state from the UI thread waits in a slot until a block
 * start, setup or activation takes it, so the engine is not changed in mid-block. Rendering
 * converts the input to double work buffers, lets the engine process them in place and converts
 * the result back, measuring peak and energy on both passes.
 */
#include "compressor/comp_processor_core.h"

#include "framework/dsp_math.h"

#include <algorithm>
#include <cmath>
#include <new>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace qelmar::compressor {
namespace {

inline float LevelDbF(double v)
{
    // The floor keeps silence away from the logarithm of zero. The argument order matters:
    // std::max returns its first argument when v is NaN, so a NaN level also reads as the floor.
    return static_cast<float>(GainToDb(std::max(1e-9, v)));
}

#if defined(__SSE2__)
inline __m128d Load2(const float* p)
{
    // Loads exactly eight bytes, two floats, so the last pair of a buffer is read without passing
    // its end. No alignment is needed.
    return _mm_cvtps_pd(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p))));
}
inline __m128d Load2(const double* p)
{
    return _mm_loadu_pd(p);
}
inline void Store2(float* p, __m128d x)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(_mm_cvtpd_ps(x)));
}
inline void Store2(double* p, __m128d x)
{
    _mm_storeu_pd(p, x);
}
#endif

// Moves n samples from src to dst (converting the type) and adds their peak and sum of
// squares. Eight partial sums, so that the additions do not wait on each other.
template <typename S, typename D>
inline void MoveMeasured(const S* src, D* dst, int32_t n, double& peak, double& sum)
{
    // The running totals come in and go out through peak and sum, so successive calls accumulate
    // over channels and slices.
    double pk = peak, sm = sum;
    int32_t i = 0;
#if defined(__SSE2__)
    // Clearing the sign bit gives the absolute value.
    const __m128d magnitude = _mm_castsi128_pd(_mm_set1_epi64x(0x7FFFFFFFFFFFFFFF));
    __m128d p[4], q[4];
    for (int k = 0; k < 4; ++k)
        p[k] = q[k] = _mm_setzero_pd();
    // With 21 samples this loop takes 16 and the scalar loop below takes the last 5.
    for (; i + 8 <= n; i += 8) {
        for (int k = 0; k < 4; ++k) {
            const __m128d x = Load2(src + i + 2 * k);
            // The maximum returns its second operand when one is NaN, so keeping the old peak
            // second stops a NaN sample from entering it. The scalar comparison below behaves the
            // same way.
            p[k] = _mm_max_pd(_mm_and_pd(x, magnitude), p[k]);
            q[k] = _mm_add_pd(q[k], _mm_mul_pd(x, x));
            Store2(dst + i + 2 * k, x);
        }
    }
    alignas(16) double lanes[2][8];
    for (int k = 0; k < 4; ++k) {
        _mm_store_pd(lanes[0] + 2 * k, p[k]);
        _mm_store_pd(lanes[1] + 2 * k, q[k]);
    }
    // Folds the eight lanes into the totals carried in from earlier calls.
    for (int k = 0; k < 8; ++k) {
        pk = lanes[0][k] > pk ? lanes[0][k] : pk;
        sm += lanes[1][k];
    }
#endif
    for (; i < n; ++i) {
        const double x = static_cast<double>(src[i]);
        const double a = x < 0 ? -x : x;
        pk = a > pk ? a : pk;
        sm += x * x;
        dst[i] = static_cast<D>(src[i]);
    }
    peak = pk;
    sum = sm;
}

template <typename T>
inline void CopyIn(const T* src, double* dst, int32_t n)
{
    for (int32_t i = 0; i < n; ++i)
        dst[i] = static_cast<double>(src[i]);
}

}  // namespace

CompBusLayout CompCheckBusArrangements(const uint64_t* inputs, int32_t numInputs, const uint64_t* outputs,
                                       int32_t numOutputs)
{
    CompBusLayout layout;
    auto monoOrStereo = [](uint64_t a) { return a == kCompSpeakerMono || a == kCompSpeakerStereo; };
    // Every refusal returns the default layout, whose accepted flag is false.
    if (!inputs || !outputs || numInputs < 1 || numInputs > 2 || numOutputs != 1)
        return layout;
    if (inputs[0] != outputs[0] || !monoOrStereo(inputs[0]))
        return layout;
    // The sidechain need not match the main bus: a mono main input with a stereo sidechain is
    // accepted.
    if (numInputs == 2 && !monoOrStereo(inputs[1]))
        return layout;
    layout.accepted = true;
    layout.main = inputs[0];
    // With a single input proposed, the sidechain is still reported, as stereo.
    layout.sidechain = numInputs == 2 ? inputs[1] : kCompSpeakerStereo;
    return layout;
}

CompProcessorCore::CompProcessorCore()
{
    for (int i = 0; i < kCompParamCount; ++i)
        normalized_[i] = Clamp01(CompDefaultNormalized(i));
    // The meter, id 11, has a normalized value but no place in the saved state, so this loop is
    // one shorter.
    for (int i = 0; i < kCompWritableCount; ++i)
        stateValues_[i].store(normalized_[i], std::memory_order_relaxed);
    bypass_ = normalized_[kCompBypass] > 0.5;
    extSidechain_ = normalized_[kCompExtSidechain] > 0.5;
    engine_.sampleRate = sampleRate_;
    updateCore();
    // A host that processes before its setup still finds buffers.
    for (auto* set : {mainWork_, sidechainWork_})
        for (int j = 0; j < 2; ++j)
            set[j].assign(kDefaultBlockCapacity, 0.0);
    capacity_ = kDefaultBlockCapacity;
}

bool CompProcessorCore::setup(double sampleRate, int32_t maxBlockSize)
{
    // The capacity is held to 16..65536: a request for 0 gives 16 and one for 200000 gives 65536.
    const int32_t cap = std::min(kMaxBlockCapacity, std::max<int32_t>(16, maxBlockSize));
    try {
        // All four buffers are allocated before the first swap, so a failed allocation leaves the
        // old buffers, capacity and rate in place.
        std::vector<double> fresh[4];
        for (auto& v : fresh)
            v.assign(static_cast<size_t>(cap), 0.0);
        for (int j = 0; j < 2; ++j) {
            mainWork_[j].swap(fresh[j]);
            sidechainWork_[j].swap(fresh[2 + j]);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    capacity_ = cap;
    sampleRate_ = CompSafeSampleRate(sampleRate);
    engine_.sampleRate = sampleRate_;
    // The new rate is already stored here, so a waiting state is applied with it. The later update
    // runs even when nothing was waiting, because the rate alone changes the coefficients.
    takePending();
    engine_.reset();
    updateCore();
    return true;
}

void CompProcessorCore::activate()
{
    engine_.sampleRate = sampleRate_;
    takePending();
    engine_.reset();
    updateCore();
}

void CompProcessorCore::updateCore()
{
    CompUpdateEngine(engine_, normalized_);
    dirty_ = false;
}

void CompProcessorCore::rebuildIfDirty()
{
    if (dirty_)
        updateCore();
}

void CompProcessorCore::setParameter(uint32_t id, double value)
{
    // NaN is turned away before the clamp, and the unsigned comparison also refuses ids that would
    // be negative as int.
    if (id >= static_cast<uint32_t>(kCompWritableCount) || std::isnan(value))
        return;
    value = Clamp01(value);
    normalized_[id] = value;
    stateValues_[id].store(value, std::memory_order_relaxed);
    // These two switches are read afresh by each render and need no engine rebuild. Other ids only
    // mark the engine as outdated, so several changes before one block cost a single rebuild.
    if (id == kCompExtSidechain)
        extSidechain_ = value > 0.5;
    else if (id == kCompBypass)
        bypass_ = value > 0.5;
    else
        dirty_ = true;
}

void CompProcessorCore::applyValues(const double* values)
{
    for (int i = 0; i < kCompWritableCount; ++i) {
        const double v = Clamp01(values[i]);
        normalized_[i] = v;
        stateValues_[i].store(v, std::memory_order_relaxed);
    }
    extSidechain_ = normalized_[kCompExtSidechain] > 0.5;
    bypass_ = normalized_[kCompBypass] > 0.5;
    // Rebuilds at once, which also covers parameter changes still marked as outdated.
    updateCore();
}

void CompProcessorCore::takePending()
{
    PendingValues taken;
    // The callback only copies the values out of the slot; the costlier rebuild happens after the
    // slot has been left.
    if (pending_.take([&](const PendingValues& p) { taken = p; }))
        applyValues(taken.values);
}

void CompProcessorCore::beginBlock()
{
    takePending();
}

bool CompProcessorCore::setState(const uint8_t* data, size_t size)
{
    // Parsing into a local array keeps a refused stream from touching the slot or the saved
    // values.
    double values[kCompWritableCount];
    if (!CompReadState(data, size, values))
        return false;
    for (double& v : values)
        v = Clamp01(v);
    // The values for the next save are updated together with the hand-over, so a host that saves
    // right after loading gets the new state even if no block has run.
    pending_.post([&](PendingValues& p, bool) {
        std::copy(values, values + kCompWritableCount, p.values);
        for (int i = 0; i < kCompWritableCount; ++i)
            stateValues_[i].store(values[i], std::memory_order_relaxed);
    });
    return true;
}

void CompProcessorCore::stateValues(double* out) const
{
    for (int i = 0; i < kCompWritableCount; ++i)
        out[i] = stateValues_[i].load(std::memory_order_relaxed);
}

void CompProcessorCore::writeState(uint8_t* out) const
{
    double values[kCompWritableCount];
    stateValues(values);
    CompWriteState(values, out);
}

CompBlockResult CompProcessorCore::process(const CompBuses<float>& buses, int32_t numSamples, bool peerConnected)
{
    return render(buses, numSamples, peerConnected);
}

CompBlockResult CompProcessorCore::process(const CompBuses<double>& buses, int32_t numSamples, bool peerConnected)
{
    return render(buses, numSamples, peerConnected);
}

template <typename T>
CompBlockResult CompProcessorCore::render(const CompBuses<T>& b, int32_t n, bool peerConnected)
{
    rebuildIfDirty();
    CompBlockResult result;
    // An empty block still gets the rebuild, but leaves the meters, held peak and countdown as
    // they were.
    if (n < 1)
        return result;
    result.processed = true;

    // Main channels in use: both buses present, at most two, leading channels with buffers.
    int c = 0;
    if (b.in && b.out) {
        const int d = std::min(b.inChannels, b.outChannels);
        const int want = std::min(d, 2);
        // Stops at the first missing buffer: two channels in and one out give 1, and a null first
        // channel gives 0.
        while (c < want && b.in[c] && b.out[c])
            ++c;
    }
    // External detector: switched on and a sidechain with buffers delivered.
    const T* sc[2] = {nullptr, nullptr};
    if (extSidechain_ && b.sidechain && b.sidechainChannels >= 1) {
        const int k = std::min(b.sidechainChannels, 2);
        // A mono sidechain has k = 1, so both entries point to channel 0 and it drives both
        // detector channels. If a needed buffer is null, detection falls back to the main signal.
        if (b.sidechain[0] && b.sidechain[k - 1]) {
            sc[0] = b.sidechain[0];
            sc[1] = b.sidechain[k - 1];
        }
    }

    double* work[2] = {mainWork_[0].data(), mainWork_[1].data()};
    // By default the detector shares its buffers with the audio that the engine processes in
    // place.
    const double* detector[2] = {work[0], work[1]};
    if (sc[0]) {
        detector[0] = sidechainWork_[0].data();
        detector[1] = sidechainWork_[1].data();
    }

    engine_.bypassed = bypass_;
    double inPeak = 0.0, inSum = 0.0, outPeak = 0.0, outSum = 0.0, reduction = 0.0;
    // Blocks longer than the work buffers are split: 2500 samples with a capacity of 1024 run as
    // 1024, 1024 and 452.
    for (int32_t at = 0; at < n;) {
        const int32_t m = std::min(capacity_, n - at);
        for (int j = 0; j < c; ++j)
            MoveMeasured(b.in[j] + at, work[j], m, inPeak, inSum);
        if (sc[0] && c > 0) {
            CopyIn(sc[0] + at, sidechainWork_[0].data(), m);
            if (c > 1)
                CopyIn(sc[1] + at, sidechainWork_[1].data(), m);
        }
        engine_.processBlock(work, detector, c, m);
        // Keeps the largest reduction of the slices; it is written back after the loop so that the
        // engine reports the whole block.
        reduction = std::max(reduction, engine_.blockReductionDb);
        for (int j = 0; j < c; ++j)
            MoveMeasured(work[j], b.out[j] + at, m, outPeak, outSum);
        at += m;
    }
    engine_.blockReductionDb = reduction;

    const double fs = sampleRate_;
    // The RMS is taken over the samples of all used channels together: 512 stereo frames divide by
    // 1024. The minimum of 1 avoids a division by zero when no channel is used.
    const double frames = std::max(1.0, static_cast<double>(n) * c);
    meterBlock_.sampleRateHz = static_cast<float>(fs);
    meterBlock_.inputPeakDb = LevelDbF(inPeak);
    meterBlock_.inputRmsDb = LevelDbF(std::sqrt(inSum / frames));
    meterBlock_.outputPeakDb = LevelDbF(outPeak);
    meterBlock_.outputRmsDb = LevelDbF(std::sqrt(outSum / frames));
    // The held peak falls by 12 dB per second, so 480 samples at 48000 Hz take off 0.12 dB.
    const float decay = static_cast<float>(12.0 * n / std::max(fs, 1.0));
    // A louder block lifts the held value at once, less its own decay: -6 dB over a held -20 gives
    // -6.12. It does not fall below -120.
    heldPeakDb_ = std::max(-120.0f, std::max(meterBlock_.outputPeakDb, heldPeakDb_) - decay);
    meterBlock_.heldOutputPeakDb = heldPeakDb_;

    // The countdown stays run out (at 0) while no peer listens.
    meterCountdown_ = meterCountdown_ > n ? meterCountdown_ - n : 0;
    // Because the countdown rests at 0 without a peer, the first block after one connects sends
    // meters immediately.
    if (meterCountdown_ == 0 && peerConnected) {
        meterCountdown_ = CompMeterPeriod(fs);
        result.sendMeters = true;
    }

    // A reduction of 15 dB gives 0.5, 30 dB or more gives 1, and bypass reports 0.
    result.gainReductionNormalized =
        bypass_ ? 0.0 : std::min(1.0, engine_.blockReductionDb / kCompGainReductionRangeDb);
    return result;
}

}  // namespace qelmar::compressor
