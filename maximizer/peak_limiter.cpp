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
    return threshold / std::max(threshold, d);
}

}  // namespace

double SanitizeSampleRate(double fs)
{
    if (!std::isfinite(fs) || fs <= 0.0)
        return kFallbackSampleRate;
    return fs > kMaxLimiterRate ? kMaxLimiterRate : fs;
}

double LimiterReleaseCoef(double sampleRate, double releaseMs)
{
    const double r = releaseMs > 1.0 ? releaseMs : 1.0;
    return std::exp(-1.0 / (sampleRate * r * 0.001));
}

void GainMinWindow::reset(int32_t window)
{
    ring.assign(static_cast<size_t>(window) + 1, Entry{0, 1.0});
    head = 0;
    count = 0;
}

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
    lookahead = l < 3 ? 2 : static_cast<int32_t>(l);
    stage1Delay = lookahead + 11;
    stage2Delay = 28;
    buildFilterBank();
    reset();
}

void PeakLimiter::buildFilterBank()
{
    for (int k = 1; k <= 7; ++k) {
        double* row = filterBank.taps[k - 1];
        double sum = 0.0;
        for (int j = 0; j < kTaps; ++j) {
            const double t = (j - 11) - k / 8.0;
            const double s = std::fabs(t) < 1e-9 ? 1.0 : std::sin(kPi * t) / (kPi * t);
            const double w = 0.42 + 0.5 * std::cos(kPi * t / 12.0) + 0.08 * std::cos(2.0 * kPi * t / 12.0);
            row[j] = s * w;
            sum += row[j];
        }
        for (int j = 0; j < kTaps; ++j)
            row[j] /= sum;
    }
    PrepareTruePeakTaps(&filterBank.taps[0][0], kernelTaps);
}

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
    meanRing.assign(static_cast<size_t>(lookahead), 0.0);
    meanSum = 0.0;
    meanCount = 0;
    meanWrite = 0;
    gainState = 1.0;
    blockReductionDb = 0.0;
    stage2MeanRing.assign(kStage2Window, 1.0);
    stage2MeanSum = kStage2Window;
    stage2MeanWrite = 0;
    stage2GainState = 1.0;
    stage2NeedRing.assign(kStage2Window, 1.0);
    stage2NeedWrite = 0;
    sampleIndex = 0;
}

void PeakLimiter::beginBlock()
{
    blockReductionDb = 0.0;
    blockOutputPeak = 0.0;
}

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
    if (m >= 1 && m <= 6) {
        const double a = e[m - 1], b = e[m], c = e[m + 1];
        const double o = a - 2.0 * b + c;
        if (o < 0.0) {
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
        std::fill(d, d + count, 0.0);
        return;
    }
    if (truePeak) {
        for (int ch = 0; ch < n; ++ch)
            kernels->estimate(kernelTaps, lines[ch], count, threshold, detectScratch[ch].data());
        const double* e0 = detectScratch[0].data();
        const double* e1 = detectScratch[1].data();
        for (int32_t i = 0; i < count; ++i)
            d[i] = n == 2 ? std::max(e0[i], e1[i]) : e0[i];
    } else {
        for (int32_t i = 0; i < count; ++i) {
            double v = std::fabs(lines[0][i + 11]);
            if (n == 2)
                v = std::max(v, std::fabs(lines[1][i + 11]));
            d[i] = v;
        }
    }
}

void PeakLimiter::process(double* const* buffers, int32_t channels, int32_t samples)
{
    const int n = channels <= 0 ? 0 : (channels >= 2 ? 2 : 1);
    const double ceilingLin = DbToGain(ceilingDb);
    const double threshold = kThresholdRatio * ceilingLin;
    const double recover = 1.0 - releaseCoef;
    const bool through = bypass;
    const int32_t L = lookahead;
    const int32_t inLen = stage1Delay + 32;
    const int32_t s1Delay = stage1Delay;
    const int32_t s2Delay = stage2Delay;
    double* ring[2] = {inputRing[0].data(), inputRing[1].data()};
    double* lin[2] = {inputLinear[0].data(), inputLinear[1].data()};
    double* s1[2] = {stage1Ring[0].data(), stage1Ring[1].data()};
    double* mean1 = meanRing.data();
    double* need2 = stage2NeedRing.data();
    double* mean2 = stage2MeanRing.data();
    const double* d = detected.data();
    double* need = needLinear.data();
    double* fromStart = needFromStart.data();
    double* toEnd = needToEnd.data();
    double* win = windowMin.data();

    // Working state in locals: the compiler cannot know the buffers alias nothing of ours.
    int32_t inW = inputWrite, mW = meanWrite, mCount = meanCount;
    int32_t n2W = stage2NeedWrite, m2W = stage2MeanWrite;
    double gs1 = gainState, mSum = meanSum, gs2 = stage2GainState, m2Sum = stage2MeanSum;
    int64_t index = sampleIndex;
    double minG1 = 1.0;
    double outPeak = blockOutputPeak;

    for (int32_t off = 0; off < samples; off += kChunk) {
        const int32_t count = std::min(kChunk, samples - off);
        // The chunk's input, after the last 23 samples.
        for (int ch = 0; ch < 2; ++ch) {
            double* dst = lin[ch] + kInputHistory;
            if (ch < n) {
                const double* src = buffers[ch] + off;
                for (int32_t i = 0; i < count; ++i)
                    dst[i] = src[i];
            } else {
                std::fill(dst, dst + count, 0.0);
            }
        }
        // Detection 12 samples behind each newest sample (window lin[i .. i + 23]).
        detectChunk(lin, n, count, threshold);

        // The smallest needed gain of the last L detection points at each sample, by blocks
        // of L: the minimum from a window's start to its block's end, and from the next
        // block's start to the window's end (the history starts as 1, which no gain exceeds).
        {
            for (int32_t i = 0; i < count; ++i)
                need[L - 1 + i] = NeededGain(d[i], threshold);
            const int32_t total = L - 1 + count;
            // The running minima stay in registers (through memory, each step waits on
            // the store before).
            double run = 1.0;
            for (int32_t j = 0, k = 0; j < total; ++j) {
                run = k == 0 ? need[j] : std::min(run, need[j]);
                fromStart[j] = run;
                if (++k == L)
                    k = 0;
            }
            int32_t j = total - 1;
            int32_t k = j % L;  // j's place in its block
            run = need[j];
            toEnd[j] = run;
            for (--j; j >= 0; --j) {
                k = k == 0 ? L - 1 : k - 1;
                run = k == L - 1 ? need[j] : std::min(need[j], run);
                toEnd[j] = run;
            }
            for (int32_t i = 0; i < count; ++i)
                win[i] = std::min(toEnd[i], fromStart[i + L - 1]);
        }

        // Stage 1, sample by sample: release, moving average, delayed gain.
        for (int32_t i = 0; i < count; ++i) {
            const double v = win[i];
            gs1 = std::min(v, std::min(1.0, gs1 + recover * (1.0 - gs1)));
            mSum += gs1 - mean1[mW];
            mean1[mW] = gs1;
            if (++mW == L)
                mW = 0;
            if (mCount < L)
                ++mCount;
            const double g1 = std::min(v, mSum / mCount);
            int32_t delayed = inW - s1Delay;
            if (delayed < 0)
                delayed += inLen;
            for (int ch = 0; ch < 2; ++ch) {
                ring[ch][inW] = lin[ch][kInputHistory + i];
                const double x = ring[ch][delayed];
                s1[ch][kStage1History + i] = ch < n ? (through ? x : x * g1) : 0.0;
            }
            if (++inW == inLen)
                inW = 0;
            minG1 = std::min(minG1, g1);
            ++index;
        }

        // Stage 2 and the clamped output, stage2Delay behind each newest stage-1 sample.
        const double* late0 = s1[0] + kStage1History - s2Delay;
        const double* late1 = s1[1] + kStage1History - s2Delay;
        if (through) {
            for (int32_t i = 0; i < count; ++i) {
                for (int ch = 0; ch < n; ++ch) {
                    const double y = (ch == 0 ? late0 : late1)[i];
                    buffers[ch][off + i] = y;
                    outPeak = std::max(outPeak, std::fabs(y));
                }
            }
        } else {
            double* windows[2] = {s1[0] + kStage1History - 23, s1[1] + kStage1History - 23};
            detectChunk(windows, n, count, threshold);
            // The window's minimum, rescanned only when the entry that leaves held it.
            double windowMin = 1.0;
            for (int j = 0; j < kStage2Window; ++j)
                windowMin = std::min(windowMin, need2[j]);
            for (int32_t i = 0; i < count; ++i) {
                const double h2 = NeededGain(d[i], threshold);
                const double leaving = need2[n2W];
                need2[n2W] = h2;
                n2W = (n2W + 1) & (kStage2Window - 1);
                if (h2 <= windowMin) {
                    windowMin = h2;
                } else if (leaving == windowMin) {
                    windowMin = 1.0;
                    for (int j = 0; j < kStage2Window; ++j)
                        windowMin = std::min(windowMin, need2[j]);
                }
                const double m = windowMin;
                gs2 = std::min(m, std::min(1.0, gs2 + recover * (1.0 - gs2)));
                m2Sum += gs2 - mean2[m2W];
                mean2[m2W] = gs2;
                m2W = (m2W + 1) & (kStage2Window - 1);
                const double G = std::min(m, m2Sum / kStage2Window);
                for (int ch = 0; ch < n; ++ch) {
                    double y = (ch == 0 ? late0 : late1)[i] * G;
                    y = std::min(ceilingLin, std::max(-ceilingLin, y));
                    buffers[ch][off + i] = y;
                    outPeak = std::max(outPeak, std::fabs(y));
                }
            }
        }

        // Keep the histories for the next chunk.
        std::memmove(need, need + count, sizeof(double) * (L - 1));
        for (int ch = 0; ch < 2; ++ch) {
            std::memmove(lin[ch], lin[ch] + count, sizeof(double) * kInputHistory);
            std::memmove(s1[ch], s1[ch] + count, sizeof(double) * kStage1History);
        }
    }

    inputWrite = inW;
    meanWrite = mW;
    meanCount = mCount;
    stage2NeedWrite = n2W;
    stage2MeanWrite = m2W;
    gainState = gs1;
    meanSum = mSum;
    stage2GainState = gs2;
    stage2MeanSum = m2Sum;
    sampleIndex = index;
    blockOutputPeak = outPeak;
    // -20 log10 falls with the gain: the block's largest reduction is that of its smallest gain.
    blockReductionDb = std::max(blockReductionDb, -GainToDb(std::max(1e-6, minG1)));
}

}  // namespace qelmar::maximizer
