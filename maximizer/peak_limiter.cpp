/*
 * Keeps audio under a ceiling by measuring peaks ahead of time and applying gain to a delayed copy
 * of the signal. Samples pass through in chunks of at most 256: stage 1 finds the gain needed over
 * its look-ahead and scales the delayed input, then stage 2 measures that result again over a
 * 16-sample window, scales it and clamps it. Linear buffers carry a short history from chunk to
 * chunk, while circular ones hold the long delay and the moving averages. prepare must run before
 * process, because it sizes these buffers from the sample rate. Two limiters can be stepped in the
 * same loops, but they share no state.
 */
#include "maximizer/peak_limiter.h"

#include "framework/dsp_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qelmar::maximizer {

namespace {

constexpr double kThresholdRatio = 0.98855;  // about 0.1 dB under the ceiling
constexpr int kTaps = 24;
constexpr int kStage2Window = 16;

// d > threshold ? threshold / d : 1, without a branch (threshold / threshold is exactly 1,
// and a NaN d gives 1 as well), so the loops over a chunk vectorize.
inline double NeededGain(double d, double threshold)
{
    // threshold must stay the first argument: std::max returns it when the comparison with a NaN
    // is false. With a threshold of 0.88, a peak of 1.76 needs 0.5, and anything at or below 0.88
    // gives 1.
    return threshold / std::max(threshold, d);
}

}  // namespace

double SanitizeSampleRate(double fs)
{
    // An infinite rate takes the fallback, not the maximum. The cap also bounds the look-ahead, at
    // 0.002 * 1536000 = 3072 samples.
    if (!std::isfinite(fs) || fs <= 0.0)
        return kFallbackSampleRate;
    return fs > kMaxLimiterRate ? kMaxLimiterRate : fs;
}

double LimiterReleaseCoef(double sampleRate, double releaseMs)
{
    // Written so that a NaN release also becomes 1 ms.
    const double r = releaseMs > 1.0 ? releaseMs : 1.0;
    // The distance to unity gain shrinks to 1/e, about 37 %, in one release time: 100 ms at 48 kHz
    // is 4800 samples, so the coefficient is exp(-1/4800), about 0.99979.
    return std::exp(-1.0 / (sampleRate * r * 0.001));
}

void GainMinWindow::reset(int32_t window)
{
    // One slot more than the window, because push stores the new entry before it drops the expired
    // one.
    ring.assign(static_cast<size_t>(window) + 1, Entry{0, 1.0});
    head = 0;
    count = 0;
}

// The queue keeps gains strictly rising from head to back, so the head is the minimum. An older
// entry that is not lower than the new one can never be the minimum again. With window 3 and gains
// 0.5, 0.8, 0.6 at indices 0 to 2, 0.8 is dropped and 0.5 returned; 0.9 at index 3 expires 0.5 and
// returns 0.6. Indices must increase, and window must be the one given to reset.
double GainMinWindow::push(int64_t index, double gain, int32_t window)
{
    const int32_t cap = static_cast<int32_t>(ring.size());
    // Drop from the back every entry whose gain is not below the new one.
    while (count > 0) {
        int32_t back = head + count - 1;
        if (back >= cap)
            back -= cap;
        if (ring[back].gain < gain)
            break;
        --count;
    }
    int32_t pos = head + count;
    if (pos >= cap)
        pos -= cap;
    ring[pos] = Entry{index, gain};
    ++count;
    // This cannot empty the queue: for a window of at least 1 the entry just added is still inside
    // it.
    while (ring[head].index <= index - window) {
        if (++head == cap)
            head = 0;
        --count;
    }
    return ring[head].gain;
}

void PeakLimiter::prepare(double fs)
{
    sampleRate = SanitizeSampleRate(fs);
    const long l = std::lround(0.002 * sampleRate);
    // At least 2 samples, so the L - 1 history of needed gains is never empty.
    lookahead = l < 3 ? 2 : static_cast<int32_t>(l);
    // Detection lags the newest sample by 12, and the look-ahead window reaches L - 1 points
    // further back. A delay of L + 11 therefore puts the sample being scaled at the window's
    // oldest point, so its own peak still counts.
    stage1Delay = lookahead + 11;
    stage2Delay = 28;
    // Sizes in reset come from lookahead and stage1Delay, so reset has to come last.
    buildFilterBank();
    reset();
}

// Builds seven interpolators for the points k/8 between two samples: a sinc shifted by k/8, shaped
// by a Blackman window of half-width 12. For k = 4, taps 11 and 12 lie at t = -0.5 and +0.5 and
// get equal weight.
void PeakLimiter::buildFilterBank()
{
    for (int k = 1; k <= 7; ++k) {
        double* row = filterBank.taps[k - 1];
        double sum = 0.0;
        for (int j = 0; j < kTaps; ++j) {
            const double t = (j - 11) - k / 8.0;
            const double s = std::fabs(t) < 1e-9 ? 1.0 : std::sin(kPi * t) / (kPi * t);
            // t runs from -11.875 to 11.875 and so stays inside the window's half-width of 12.
            const double w = 0.42 + 0.5 * std::cos(kPi * t / 12.0) + 0.08 * std::cos(2.0 * kPi * t / 12.0);
            row[j] = s * w;
            sum += row[j];
        }
        // Scaling each row to a sum of 1 makes a constant signal read as its own level at every
        // phase.
        for (int j = 0; j < kTaps; ++j)
            row[j] /= sum;
    }
    // The kernels read this copy, so it must be rebuilt whenever filterBank changes.
    PrepareTruePeakTaps(&filterBank.taps[0][0], kernelTaps);
}

// Returns to silence and unity gain and sizes all buffers. The vectors may allocate here, whereas
// process only indexes them.
void PeakLimiter::reset()
{
    const size_t inLen = static_cast<size_t>(stage1Delay) + 32;
    const size_t pad = kTaps + kTruePeakGroup;
    for (int ch = 0; ch < 2; ++ch) {
        inputRing[ch].assign(inLen, 0.0);
        inputLinear[ch].assign(kInputHistory + kChunk + pad, 0.0);
        stage1Ring[ch].assign(kStage1History + kChunk + pad, 0.0);
        detectScratch[ch].assign(kChunk + kTruePeakGroup, 0.0);
    }
    detected.assign(kChunk + kTruePeakGroup, 0.0);
    inputWrite = 0;
    needLinear.assign(static_cast<size_t>(lookahead) - 1 + kChunk, 1.0);
    needFromStart.assign(needLinear.size(), 1.0);
    needToEnd.assign(needLinear.size(), 1.0);
    windowMin.assign(kChunk, 1.0);
    // Starts empty, with meanCount giving the divisor: the first gain of 1 averages to 1 / 1.
    // Dividing by L from the start would fade the sound in.
    meanRing.assign(static_cast<size_t>(lookahead), 0.0);
    meanSum = 0.0;
    meanCount = 0;
    meanWrite = 0;
    gainState = 1.0;
    blockReductionDb = 0.0;
    stage2MeanRing.assign(kStage2Window, 1.0);
    // The running sum is only ever updated by differences, so it has to start as the exact sum of
    // the ring, 16 ones.
    stage2MeanSum = kStage2Window;
    stage2MeanWrite = 0;
    stage2GainState = 1.0;
    stage2NeedRing.assign(kStage2Window, 1.0);
    stage2NeedWrite = 0;
    sampleIndex = 0;
}

// Peak and reduction accumulate over several process calls until this is called again.
void PeakLimiter::beginBlock()
{
    blockReductionDb = 0.0;
    blockOutputPeak = 0.0;
}

// Takes the magnitude at the detection point and at the seven phases after it, then refines the
// largest with a parabola through its neighbours.
double PeakLimiter::estimateWindow(const double* x) const
{
    double e[8];
    e[0] = std::fabs(x[11]);
    for (int k = 1; k < 8; ++k) {
        double acc = 0.0;
        for (int j = 0; j < kTaps; ++j)
            acc += filterBank.taps[k - 1][j] * x[j];
        e[k] = std::fabs(acc);
    }
    int m = 0;
    for (int k = 1; k < 8; ++k)
        if (e[k] > e[m])
            m = k;
    // The first and last phases lack a neighbour on one side, so their value is returned
    // unrefined.
    if (m >= 1 && m <= 6) {
        const double a = e[m - 1], b = e[m], c = e[m + 1];
        const double o = a - 2.0 * b + c;
        if (o < 0.0) {
            // p is the parabola's top, in steps of 1/8 sample from m. For a = 0.8, b = 1.0, c =
            // 0.9: o = -0.3, p = 0.167, and the estimate is 1.0 + 0.025 * 0.167, about 1.004.
            const double p = 0.5 * (a - c) / o;
            if (std::fabs(p) < 1.0)
                return b - 0.25 * (a - c) * p;
        }
    }
    return e[m];
}

double PeakLimiter::truePeakAt(const double* ring, int32_t length, int32_t position) const
{
    double window[kTaps];
    for (int j = 0; j < kTaps; ++j) {
        // The remainder keeps the sign of a negative position, hence the correction: position 5 in
        // a ring of 131 starts at -6, which becomes 125.
        int32_t p = (position - 11 + j) % length;
        if (p < 0)
            p += length;
        window[j] = ring[p];
    }
    return estimateWindow(window);
}

void PeakLimiter::detectChunk(double* const* lines, int n, int32_t count, double threshold)
{
    double* d = detected.data();
    if (n == 0) {
        // Without channels the detection is zero, which asks for a gain of 1.
        std::fill(d, d + count, 0.0);
        return;
    }
    if (truePeak) {
        // Zeros for values that cannot exceed the threshold change nothing, as NeededGain gives 1
        // for both.
        for (int ch = 0; ch < n; ++ch)
            kernels->estimate(kernelTaps, lines[ch], count, threshold, detectScratch[ch].data());
        const double* e0 = detectScratch[0].data();
        const double* e1 = detectScratch[1].data();
        for (int32_t i = 0; i < count; ++i)
            d[i] = n == 2 ? std::max(e0[i], e1[i]) : e0[i];
    } else {
        for (int32_t i = 0; i < count; ++i) {
            // Plain peaks are read at the same point 11 as true peaks, so switching the mode does
            // not move the detection in time.
            double v = std::fabs(lines[0][i + 11]);
            if (n == 2)
                v = std::max(v, std::fabs(lines[1][i + 11]));
            d[i] = v;
        }
    }
}

namespace {

// One limiter's settings, buffers and working state while process runs: the state in
// locals (the compiler cannot know the buffers alias nothing of the limiter's).
struct LimiterLane {
    PeakLimiter* lim;
    double* const* buffers;
    double ceilingLin, threshold, recover;
    bool through;
    int32_t L, inLen, s1Delay, s2Delay;
    double* ring[2];
    double* lin[2];
    double* s1[2];
    double *mean1, *need2, *mean2, *need, *fromStart, *toEnd, *win;
    const double* d;
    int32_t inW, mW, mCount, n2W, m2W;
    double gs1, mSum, gs2, m2Sum;
    int64_t index;
    double minG1, outPeak;
};

// Settings are read once here, so a change to ceiling, release or bypass takes effect with the
// next process call.
inline __attribute__((always_inline)) void LoadLane(LimiterLane& a, PeakLimiter& l, double* const* buffers)
{
    a.lim = &l;
    a.buffers = buffers;
    a.ceilingLin = DbToGain(l.ceilingDb);
    // A ceiling of -1 dB is 0.891, giving a threshold of 0.881.
    a.threshold = kThresholdRatio * a.ceilingLin;
    a.recover = 1.0 - l.releaseCoef;
    a.through = l.bypass;
    a.L = l.lookahead;
    a.inLen = l.stage1Delay + 32;
    a.s1Delay = l.stage1Delay;
    a.s2Delay = l.stage2Delay;
    for (int ch = 0; ch < 2; ++ch) {
        a.ring[ch] = l.inputRing[ch].data();
        a.lin[ch] = l.inputLinear[ch].data();
        a.s1[ch] = l.stage1Ring[ch].data();
    }
    a.mean1 = l.meanRing.data();
    a.need2 = l.stage2NeedRing.data();
    a.mean2 = l.stage2MeanRing.data();
    a.d = l.detected.data();
    a.need = l.needLinear.data();
    a.fromStart = l.needFromStart.data();
    a.toEnd = l.needToEnd.data();
    a.win = l.windowMin.data();
    a.inW = l.inputWrite;
    a.mW = l.meanWrite;
    a.mCount = l.meanCount;
    a.n2W = l.stage2NeedWrite;
    a.m2W = l.stage2MeanWrite;
    a.gs1 = l.gainState;
    a.mSum = l.meanSum;
    a.gs2 = l.stage2GainState;
    a.m2Sum = l.stage2MeanSum;
    a.index = l.sampleIndex;
    a.minG1 = 1.0;
    a.outPeak = l.blockOutputPeak;
}

// Writes back everything the steps advance. A new state variable has to be added here as well as
// in LoadLane, or it falls back to its old value at each call.
inline __attribute__((always_inline)) void StoreLane(const LimiterLane& a)
{
    PeakLimiter& l = *a.lim;
    l.inputWrite = a.inW;
    l.meanWrite = a.mW;
    l.meanCount = a.mCount;
    l.stage2NeedWrite = a.n2W;
    l.stage2MeanWrite = a.m2W;
    l.gainState = a.gs1;
    l.meanSum = a.mSum;
    l.stage2GainState = a.gs2;
    l.stage2MeanSum = a.m2Sum;
    l.sampleIndex = a.index;
    l.blockOutputPeak = a.outPeak;
    // -20 log10 falls with the gain: the block's largest reduction is that of its smallest gain.
    l.blockReductionDb = std::max(l.blockReductionDb, -GainToDb(std::max(1e-6, a.minG1)));
}

// The chunk's input after the last 23 samples.
inline __attribute__((always_inline)) void CopyChunkInput(LimiterLane& a, int n, int32_t off, int32_t count)
{
    // Stage 2 later writes its output over these same buffers, so the input must be copied first.
    // An absent channel is cleared so that no old audio stays in its history.
    for (int ch = 0; ch < 2; ++ch) {
        double* dst = a.lin[ch] + PeakLimiter::kInputHistory;
        if (ch < n) {
            const double* src = a.buffers[ch] + off;
            for (int32_t i = 0; i < count; ++i)
                dst[i] = src[i];
        } else {
            std::fill(dst, dst + count, 0.0);
        }
    }
}

// The smallest needed gain of the last L detection points at each sample, by blocks of L:
// the minimum from a window's start to its block's end, and from the next block's start to
// the window's end (the history starts as 1, which no gain exceeds).
inline __attribute__((always_inline)) void WindowMinima(LimiterLane& a, int32_t count)
{
    const int32_t L = a.L;
    double* need = a.need;
    double* fromStart = a.fromStart;
    double* toEnd = a.toEnd;
    // New values go after the L - 1 kept from earlier chunks, so the first window is already
    // complete.
    for (int32_t i = 0; i < count; ++i)
        need[L - 1 + i] = NeededGain(a.d[i], a.threshold);
    const int32_t total = L - 1 + count;
    // The running minima stay in registers (through memory, each step waits on the store
    // before).
    double run = 1.0;
    for (int32_t j = 0, k = 0; j < total; ++j) {
        run = k == 0 ? need[j] : std::min(run, need[j]);
        fromStart[j] = run;
        if (++k == L)
            k = 0;
    }
    // The last block may be cut short, so the backward pass begins at the end of the data and
    // restarts at each block's last place.
    int32_t j = total - 1;
    int32_t k = j % L;  // j's place in its block
    run = need[j];
    toEnd[j] = run;
    for (--j; j >= 0; --j) {
        k = k == 0 ? L - 1 : k - 1;
        run = k == L - 1 ? need[j] : std::min(need[j], run);
        toEnd[j] = run;
    }
    // Window i covers need[i .. i + L - 1], which touches at most two blocks. With L = 4, window 1
    // is need[1 .. 4]: toEnd[1] covers 1 to 3 and fromStart[4] covers 4. The cost per sample does
    // not grow with L.
    for (int32_t i = 0; i < count; ++i)
        a.win[i] = std::min(toEnd[i], fromStart[i + L - 1]);
}

// Stage 1's working state over one chunk, a plain local the compiler keeps in registers.
struct StageOne {
    const double* win;
    double* mean1;
    double* ring[2];
    const double* lin[2];
    double* s1[2];
    double recover;
    bool through;
    int32_t L, inLen, s1Delay;
    int32_t inW, mW, mCount;
    double gs1, mSum, minG1;
    int64_t index;
};

inline __attribute__((always_inline)) StageOne StageOneOf(const LimiterLane& a)
{
    // The values follow StageOne's member order. lin and s1 are moved past their histories, so
    // index i is the chunk's sample i.
    return StageOne{a.win,
                    a.mean1,
                    {a.ring[0], a.ring[1]},
                    {a.lin[0] + PeakLimiter::kInputHistory, a.lin[1] + PeakLimiter::kInputHistory},
                    {a.s1[0] + PeakLimiter::kStage1History, a.s1[1] + PeakLimiter::kStage1History},
                    a.recover,
                    a.through,
                    a.L,
                    a.inLen,
                    a.s1Delay,
                    a.inW,
                    a.mW,
                    a.mCount,
                    a.gs1,
                    a.mSum,
                    a.minG1,
                    a.index};
}

inline __attribute__((always_inline)) void StageOneDone(LimiterLane& a, const StageOne& s)
{
    a.inW = s.inW;
    a.mW = s.mW;
    a.mCount = s.mCount;
    a.gs1 = s.gs1;
    a.mSum = s.mSum;
    a.minG1 = s.minG1;
    a.index = s.index;
}

// Stage 1 at sample i of the chunk: release, moving average, delayed gain.
inline __attribute__((always_inline)) void StageOneStep(StageOne& a, int n, int32_t i)
{
    const double v = a.win[i];
    // Gain falls to v at once but recovers by a fraction of the distance to 1: from 0.5 with
    // recover 0.1 it goes to 0.55, unless v is lower.
    a.gs1 = std::min(v, std::min(1.0, a.gs1 + a.recover * (1.0 - a.gs1)));
    // The entry replaced is the one from L samples ago, or a zero while the ring is still filling.
    a.mSum += a.gs1 - a.mean1[a.mW];
    a.mean1[a.mW] = a.gs1;
    if (++a.mW == a.L)
        a.mW = 0;
    if (a.mCount < a.L)
        ++a.mCount;
    // The minimum with v applies a peak's full reduction as soon as it enters the window, L - 1
    // samples before that peak is output. The average lags behind and so smooths the return.
    const double g1 = std::min(v, a.mSum / a.mCount);
    // The ring is 32 samples longer than the delay, so the slot read has not been overwritten yet.
    int32_t delayed = a.inW - a.s1Delay;
    if (delayed < 0)
        delayed += a.inLen;
    for (int ch = 0; ch < 2; ++ch) {
        a.ring[ch][a.inW] = a.lin[ch][i];
        const double x = a.ring[ch][delayed];
        // In bypass only the multiplication is left out; the gain state and delay keep running and
        // are current when bypass ends.
        a.s1[ch][i] = ch < n ? (a.through ? x : x * g1) : 0.0;
    }
    if (++a.inW == a.inLen)
        a.inW = 0;
    a.minG1 = std::min(a.minG1, g1);
    ++a.index;
}

// Bypassed: stage 1's output, stage2Delay behind, unchanged.
inline __attribute__((always_inline)) void StageTwoThrough(LimiterLane& a, int n, int32_t off, int32_t count)
{
    // Reads as far back as the limited path does, so bypass has the same latency. kStage1History
    // must be at least stage2Delay: 32 against 28.
    const double* late[2] = {a.s1[0] + PeakLimiter::kStage1History - a.s2Delay,
                             a.s1[1] + PeakLimiter::kStage1History - a.s2Delay};
    for (int32_t i = 0; i < count; ++i) {
        for (int ch = 0; ch < n; ++ch) {
            const double y = late[ch][i];
            a.buffers[ch][off + i] = y;
            a.outPeak = std::max(a.outPeak, std::fabs(y));
        }
    }
}

// Stage 2's working state over one chunk, a plain local like StageOne.
struct StageTwo {
    const double* d;
    double* need2;
    double* mean2;
    const double* late[2];
    double* out[2];
    double threshold, recover, ceilingLin;
    int32_t n2W, m2W;
    double gs2, m2Sum, windowMin, outPeak;
};

// The chunk's stage 2 from sample off on, with the window's minimum before it.
inline __attribute__((always_inline)) StageTwo StageTwoOf(const LimiterLane& a, int n, int32_t off)
{
    double windowMin = 1.0;
    for (int j = 0; j < kStage2Window; ++j)
        windowMin = std::min(windowMin, a.need2[j]);
    // Outputs of absent channels are null; StageTwoStep stops at n and never touches them.
    return StageTwo{
        a.d,
        a.need2,
        a.mean2,
        {a.s1[0] + PeakLimiter::kStage1History - a.s2Delay, a.s1[1] + PeakLimiter::kStage1History - a.s2Delay},
        {n > 0 ? a.buffers[0] + off : nullptr, n > 1 ? a.buffers[1] + off : nullptr},
        a.threshold,
        a.recover,
        a.ceilingLin,
        a.n2W,
        a.m2W,
        a.gs2,
        a.m2Sum,
        windowMin,
        a.outPeak};
}

// windowMin is not carried over, since StageTwoOf finds it again from the ring.
inline __attribute__((always_inline)) void StageTwoDone(LimiterLane& a, const StageTwo& s)
{
    a.n2W = s.n2W;
    a.m2W = s.m2W;
    a.gs2 = s.gs2;
    a.m2Sum = s.m2Sum;
    a.outPeak = s.outPeak;
}

// Stage 2 and the clamped output at sample i of the chunk, stage2Delay behind the newest
// stage-1 sample; the window's minimum rescanned only when the entry that leaves held it.
inline __attribute__((always_inline)) void StageTwoStep(StageTwo& a, int n, int32_t i)
{
    const double h2 = NeededGain(a.d[i], a.threshold);
    const double leaving = a.need2[a.n2W];
    a.need2[a.n2W] = h2;
    // The mask wraps the index only because the window length, 16, is a power of two.
    a.n2W = (a.n2W + 1) & (kStage2Window - 1);
    // A new value at or below the minimum takes over without a scan. The equality test below is
    // exact because both sides are copies of the same stored value.
    if (h2 <= a.windowMin) {
        a.windowMin = h2;
    } else if (leaving == a.windowMin) {
        a.windowMin = 1.0;
        for (int j = 0; j < kStage2Window; ++j)
            a.windowMin = std::min(a.windowMin, a.need2[j]);
    }
    const double m = a.windowMin;
    a.gs2 = std::min(m, std::min(1.0, a.gs2 + a.recover * (1.0 - a.gs2)));
    a.m2Sum += a.gs2 - a.mean2[a.m2W];
    a.mean2[a.m2W] = a.gs2;
    a.m2W = (a.m2W + 1) & (kStage2Window - 1);
    const double G = std::min(m, a.m2Sum / kStage2Window);
    for (int ch = 0; ch < n; ++ch) {
        double y = a.late[ch][i] * G;
        // The clamp holds the ceiling whatever G is. With this argument order a NaN comes out as
        // -ceilingLin.
        y = std::min(a.ceilingLin, std::max(-a.ceilingLin, y));
        a.out[ch][i] = y;
        a.outPeak = std::max(a.outPeak, std::fabs(y));
    }
}

// Keep the histories for the next chunk.
inline __attribute__((always_inline)) void ShiftHistories(LimiterLane& a, int32_t count)
{
    // Source and target overlap whenever the chunk is shorter than the history, which memmove
    // allows and memcpy does not.
    std::memmove(a.need, a.need + count, sizeof(double) * (a.L - 1));
    for (int ch = 0; ch < 2; ++ch) {
        std::memmove(a.lin[ch], a.lin[ch] + count, sizeof(double) * PeakLimiter::kInputHistory);
        std::memmove(a.s1[ch], a.s1[ch] + count, sizeof(double) * PeakLimiter::kStage1History);
    }
}

}  // namespace

// Both lanes take every step of process alone, in its order; with kPair the sample loops
// run the two side by side, so each lane's serial recurrences overlap the other's.
template <bool kPair>
void PeakLimiter::processLanes(PeakLimiter& first, double* const* firstBuffers, PeakLimiter* second,
                               double* const* secondBuffers, int32_t channels, int32_t samples)
{
    const int n = channels <= 0 ? 0 : (channels >= 2 ? 2 : 1);
    constexpr int kLanes = kPair ? 2 : 1;
    LimiterLane lanes[kLanes];
    LoadLane(lanes[0], first, firstBuffers);
    if constexpr (kPair)
        LoadLane(lanes[1], *second, secondBuffers);
    // 600 samples run as chunks of 256, 256 and 88; a count of zero or less changes no state.
    for (int32_t off = 0; off < samples; off += kChunk) {
        const int32_t count = std::min(kChunk, samples - off);
        for (LimiterLane& l : lanes) {
            CopyChunkInput(l, n, off, count);
            // Detection 12 samples behind each newest sample (window lin[i .. i + 23]).
            l.lim->detectChunk(l.lin, n, count, l.threshold);
            WindowMinima(l, count);
        }
        {
            StageOne a = StageOneOf(lanes[0]);
            // With a single lane, b is just a copy of lane 0 that is neither stepped nor stored.
            StageOne b = StageOneOf(lanes[kLanes - 1]);
            for (int32_t i = 0; i < count; ++i) {
                StageOneStep(a, n, i);
                if constexpr (kPair)
                    StageOneStep(b, n, i);
            }
            StageOneDone(lanes[0], a);
            if constexpr (kPair)
                StageOneDone(lanes[1], b);
        }
        // The lanes can share a stage-2 loop only if neither is bypassed; otherwise each active
        // lane runs alone.
        bool joint = true;
        for (LimiterLane& l : lanes) {
            if (l.through) {
                StageTwoThrough(l, n, off, count);
                joint = false;
            } else {
                // Stage 2 measures stage 1's output, again 12 samples behind the newest one. This
                // overwrites detected, which WindowMinima has already turned into needed gains.
                double* windows[2] = {l.s1[0] + kStage1History - 23, l.s1[1] + kStage1History - 23};
                l.lim->detectChunk(windows, n, count, l.threshold);
            }
        }
        if (joint) {
            StageTwo a = StageTwoOf(lanes[0], n, off);
            StageTwo b = StageTwoOf(lanes[kLanes - 1], n, off);
            for (int32_t i = 0; i < count; ++i) {
                StageTwoStep(a, n, i);
                if constexpr (kPair)
                    StageTwoStep(b, n, i);
            }
            StageTwoDone(lanes[0], a);
            if constexpr (kPair)
                StageTwoDone(lanes[1], b);
        } else {
            for (LimiterLane& l : lanes) {
                if (l.through)
                    continue;
                StageTwo a = StageTwoOf(l, n, off);
                for (int32_t i = 0; i < count; ++i)
                    StageTwoStep(a, n, i);
                StageTwoDone(l, a);
            }
        }
        // Must follow stage 2, which still reads the stage-1 history at its old place.
        for (LimiterLane& l : lanes)
            ShiftHistories(l, count);
    }
    for (const LimiterLane& l : lanes)
        StoreLane(l);
}

void PeakLimiter::process(double* const* buffers, int32_t channels, int32_t samples)
{
    processLanes<false>(*this, buffers, nullptr, nullptr, channels, samples);
}

// a and b must be different limiters: each lane works on a copy of its state, and the second store
// would overwrite the first.
void PeakLimiter::ProcessPair(PeakLimiter& a, double* const* aBuffers, PeakLimiter& b, double* const* bBuffers,
                              int32_t channels, int32_t samples)
{
    processLanes<true>(a, aBuffers, &b, bBuffers, channels, samples);
}

}  // namespace qelmar::maximizer
