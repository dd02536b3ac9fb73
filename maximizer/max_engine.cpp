/*
 * Turns up a stereo or mono signal, saturates it and limits it to a ceiling, while a feedback loop
 * holds its loudness near that of an unsaturated reference. Normalized parameters become a
 * MaxSettings in BuildMaxSettings, and applySettings copies them into the engine and both
 * limiters. processBlock cuts the audio into spans, and processSpan applies width, gain,
 * saturation and level compensation before the limiter. With matching active, a gain-only copy
 * runs through a second limiter, and two meters feed loudnessUpdate, which moves the auto gain
 * used by the next span. Filter, average and counter state carries over between calls, so prepare
 * must come before any audio.
 */
#include "maximizer/max_engine.h"

#include "framework/cpu_features.h"
#include "framework/dsp_math.h"
#include "framework/fast_tanh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace qelmar::maximizer {

namespace {

// Eight doubles as one value; the compiler splits it into narrower registers where the target has
// no 512-bit ones. MaxU8 has the same lane width for the bit work of the fast tanh.
typedef double MaxV8 __attribute__((vector_size(64)));
typedef uint64_t MaxU8 __attribute__((vector_size(64)));

// Always inlined: the AVX-512 functions that use them pass such vectors in registers.
inline __attribute__((always_inline)) MaxV8 LoadV8(const double* p)
{
    // memcpy accepts any address, while dereferencing a MaxV8 pointer would demand 64-byte
    // alignment.
    MaxV8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline __attribute__((always_inline)) void StoreV8(double* p, MaxV8 v)
{
    std::memcpy(p, &v, sizeof v);
}

}  // namespace

// Computes the coefficients for the sample rate and clears the filter memory and the mean. Must
// run before the first push, and again when the rate changes.
void LoudnessMeter::prepare(double fs)
{
    // Shelf (pre-filter) and high-pass of BS.1770, designed for fs.
    {
        // K is the tangent-warped corner frequency of the bilinear transform. Each coefficient is
        // divided by a0, so the recursion in push needs no factor on its output.
        const double K = std::tan(5284.0785786476235 / fs);
        const double Q = 0.7071752369554196;
        const double Vh = 1.5848647011308556;
        const double Vb = 1.2587209302325617;
        const double a0 = 1.0 + K / Q + K * K;
        shelfB0 = (Vh + Vb * K / Q + K * K) / a0;
        shelfB1 = 2.0 * (K * K - Vh) / a0;
        shelfB2 = (Vh - Vb * K / Q + K * K) / a0;
        shelfA1 = 2.0 * (K * K - 1.0) / a0;
        shelfA2 = (1.0 - K / Q + K * K) / a0;
    }
    {
        const double K = std::tan(119.80611514530578 / fs);
        const double Q = 0.5003270373238773;
        const double a0 = 1.0 + K / Q + K * K;
        // The three numerator terms add up to zero, so a constant offset in the signal adds
        // nothing to the loudness.
        hpB0 = 1.0 / a0;
        hpB1 = -2.0 / a0;
        hpB2 = 1.0 / a0;
        hpA1 = 2.0 * (K * K - 1.0) / a0;
        hpA2 = (1.0 - K / Q + K * K) / a0;
    }
    // 0.4 s in samples, 19200 at 48 kHz. The minimum of 1 lets count rise to 1 on the first push,
    // so the mean is never divided by zero.
    const long w = std::lround(0.4 * fs);
    window = w < 1 ? 1 : w;
    for (int ch = 0; ch < 2; ++ch) {
        shelfX1[ch] = shelfX2[ch] = shelfY1[ch] = shelfY2[ch] = 0.0;
        hpX1[ch] = hpX2[ch] = hpY1[ch] = hpY2[ch] = 0.0;
    }
    mean = 0.0;
    count = 0;
}

// Filters one frame and adds the channels' squared outputs to the running mean. pushBlock repeats
// these steps on local copies, so a change here belongs there and in PushPairLanes too.
void LoudnessMeter::push(int32_t channels, double in0, double in1)
{
    double s = 0.0;
    for (int ch = 0; ch < 2; ++ch) {
        if (ch == 0 ? channels < 1 : channels == 1)
            continue;
        const double x = ch == 0 ? in0 : in1;
        const double y =
            shelfB0 * x + shelfB1 * shelfX1[ch] + shelfB2 * shelfX2[ch] - shelfA1 * shelfY1[ch] - shelfA2 * shelfY2[ch];
        // The older sample has to move on before the newer one is overwritten.
        shelfX2[ch] = shelfX1[ch];
        shelfX1[ch] = x;
        shelfY2[ch] = shelfY1[ch];
        shelfY1[ch] = y;
        const double z = hpB0 * y + hpB1 * hpX1[ch] + hpB2 * hpX2[ch] - hpA1 * hpY1[ch] - hpA2 * hpY2[ch];
        hpX2[ch] = hpX1[ch];
        hpX1[ch] = y;
        hpY2[ch] = hpY1[ch];
        hpY1[ch] = z;
        s += z * z;
    }
    // Until the window is full, this is the plain average: sums of 4 and then 2 give 4, then 4 +
    // (2 - 4) / 2 = 3. After that count stays at window, and old frames fade out exponentially
    // with weight 1 / window.
    if (count < window)
        ++count;
    mean += (s - mean) / static_cast<double>(count);
}

// Handles n frames with state that continues from the last call, so cutting a signal into several
// calls gives the same result as one. in1 is read for two or more channels only, so a mono caller
// may pass null.
void LoudnessMeter::pushBlock(int32_t channels, const double* in0, const double* in1, int32_t n)
{
    if (channels == 1 || channels < 1) {
        // One channel (or none): the same steps as push, with the state held in locals.
        double sx1 = shelfX1[0], sx2 = shelfX2[0], sy1 = shelfY1[0], sy2 = shelfY2[0];
        double hx1 = hpX1[0], hx2 = hpX2[0], hy1 = hpY1[0], hy2 = hpY2[0];
        double m = mean;
        int64_t c = count;
        for (int32_t i = 0; i < n; ++i) {
            double s = 0.0;
            // Without a channel the inputs are not read; s stays 0, and the mean sinks as it would
            // for silence.
            if (channels == 1) {
                const double x = in0[i];
                const double y = shelfB0 * x + shelfB1 * sx1 + shelfB2 * sx2 - shelfA1 * sy1 - shelfA2 * sy2;
                sx2 = sx1;
                sx1 = x;
                sy2 = sy1;
                sy1 = y;
                const double z = hpB0 * y + hpB1 * hx1 + hpB2 * hx2 - hpA1 * hy1 - hpA2 * hy2;
                hx2 = hx1;
                hx1 = y;
                hy2 = hy1;
                hy1 = z;
                s = z * z;
            }
            if (c < window)
                ++c;
            m += (s - m) / static_cast<double>(c);
        }
        // The locals go back to the members here; the next call continues from them.
        shelfX1[0] = sx1, shelfX2[0] = sx2, shelfY1[0] = sy1, shelfY2[0] = sy2;
        hpX1[0] = hx1, hpX2[0] = hx2, hpY1[0] = hy1, hpY2[0] = hy2;
        mean = m;
        count = c;
        return;
    }
    // Working on locals spares the compiler from assuming that the input pointers may overlap the
    // members.
    double sx1[2] = {shelfX1[0], shelfX1[1]}, sx2[2] = {shelfX2[0], shelfX2[1]};
    double sy1[2] = {shelfY1[0], shelfY1[1]}, sy2[2] = {shelfY2[0], shelfY2[1]};
    double hx1[2] = {hpX1[0], hpX1[1]}, hx2[2] = {hpX2[0], hpX2[1]};
    double hy1[2] = {hpY1[0], hpY1[1]}, hy2[2] = {hpY2[0], hpY2[1]};
    double m = mean;
    int64_t c = count;
    for (int32_t i = 0; i < n; ++i) {
        double s = 0.0;
        for (int ch = 0; ch < 2; ++ch) {
            const double x = ch == 0 ? in0[i] : in1[i];
            const double y =
                shelfB0 * x + shelfB1 * sx1[ch] + shelfB2 * sx2[ch] - shelfA1 * sy1[ch] - shelfA2 * sy2[ch];
            sx2[ch] = sx1[ch];
            sx1[ch] = x;
            sy2[ch] = sy1[ch];
            sy1[ch] = y;
            const double z = hpB0 * y + hpB1 * hx1[ch] + hpB2 * hx2[ch] - hpA1 * hy1[ch] - hpA2 * hy2[ch];
            hx2[ch] = hx1[ch];
            hx1[ch] = y;
            hy2[ch] = hy1[ch];
            hy1[ch] = z;
            s += z * z;
        }
        if (c < window)
            ++c;
        m += (s - m) / static_cast<double>(c);
    }
    for (int ch = 0; ch < 2; ++ch) {
        shelfX1[ch] = sx1[ch], shelfX2[ch] = sx2[ch], shelfY1[ch] = sy1[ch], shelfY2[ch] = sy2[ch];
        hpX1[ch] = hx1[ch], hpX2[ch] = hx2[ch], hpY1[ch] = hy1[ch], hpY2[ch] = hy2[ch];
    }
    mean = m;
    count = c;
}

namespace {

// Four filter chains side by side, lanes (a ch 0, a ch 1, b ch 0, b ch 1): each lane
// takes pushBlock's steps in pushBlock's order.
typedef double MeterV4 __attribute__((vector_size(32)));

// Both channels of a meter share its coefficients, so each value fills two neighbouring lanes.
inline __attribute__((always_inline)) MeterV4 PairLanes(double a, double b)
{
    return MeterV4{a, a, b, b};
}

// a and b must be different meters: both states are loaded at the start and stored at the end, so
// with one meter the second store would replace the first.
inline __attribute__((always_inline)) void PushPairLanes(LoudnessMeter& a, const double* a0, const double* a1,
                                                         LoudnessMeter& b, const double* b0, const double* b1,
                                                         int32_t n)
{
    const MeterV4 sB0 = PairLanes(a.shelfB0, b.shelfB0), sB1 = PairLanes(a.shelfB1, b.shelfB1);
    const MeterV4 sB2 = PairLanes(a.shelfB2, b.shelfB2), sA1 = PairLanes(a.shelfA1, b.shelfA1);
    const MeterV4 sA2 = PairLanes(a.shelfA2, b.shelfA2);
    const MeterV4 hB0 = PairLanes(a.hpB0, b.hpB0), hB1 = PairLanes(a.hpB1, b.hpB1);
    const MeterV4 hB2 = PairLanes(a.hpB2, b.hpB2), hA1 = PairLanes(a.hpA1, b.hpA1);
    const MeterV4 hA2 = PairLanes(a.hpA2, b.hpA2);
    MeterV4 sx1{a.shelfX1[0], a.shelfX1[1], b.shelfX1[0], b.shelfX1[1]};
    MeterV4 sx2{a.shelfX2[0], a.shelfX2[1], b.shelfX2[0], b.shelfX2[1]};
    MeterV4 sy1{a.shelfY1[0], a.shelfY1[1], b.shelfY1[0], b.shelfY1[1]};
    MeterV4 sy2{a.shelfY2[0], a.shelfY2[1], b.shelfY2[0], b.shelfY2[1]};
    MeterV4 hx1{a.hpX1[0], a.hpX1[1], b.hpX1[0], b.hpX1[1]};
    MeterV4 hx2{a.hpX2[0], a.hpX2[1], b.hpX2[0], b.hpX2[1]};
    MeterV4 hy1{a.hpY1[0], a.hpY1[1], b.hpY1[0], b.hpY1[1]};
    MeterV4 hy2{a.hpY2[0], a.hpY2[1], b.hpY2[0], b.hpY2[1]};
    double ma = a.mean, mb = b.mean;
    int64_t ca = a.count, cb = b.count;
    // Each meter keeps its own window and count, as the two may have been prepared or filled
    // differently.
    const int64_t wa = a.window, wb = b.window;
    for (int32_t i = 0; i < n; ++i) {
        const MeterV4 x{a0[i], a1[i], b0[i], b1[i]};
        const MeterV4 y = sB0 * x + sB1 * sx1 + sB2 * sx2 - sA1 * sy1 - sA2 * sy2;
        sx2 = sx1;
        sx1 = x;
        sy2 = sy1;
        sy1 = y;
        const MeterV4 z = hB0 * y + hB1 * hx1 + hB2 * hx2 - hA1 * hy1 - hA2 * hy2;
        hx2 = hx1;
        hx1 = y;
        hy2 = hy1;
        hy1 = z;
        const MeterV4 zz = z * z;
        double sa = 0.0, sb = 0.0;
        // Added lane by lane from zero, in the order of pushBlock's channel loop, so the rounding
        // is the same.
        sa += zz[0];
        sa += zz[1];
        sb += zz[2];
        sb += zz[3];
        if (ca < wa)
            ++ca;
        ma += (sa - ma) / static_cast<double>(ca);
        if (cb < wb)
            ++cb;
        mb += (sb - mb) / static_cast<double>(cb);
    }
    LoudnessMeter* meters[2] = {&a, &b};
    for (int k = 0; k < 2; ++k) {
        LoudnessMeter& lm = *meters[k];
        for (int ch = 0; ch < 2; ++ch) {
            // Lane of this meter and channel; channel 1 of meter b is 2 * 1 + 1 = 3.
            const int l = 2 * k + ch;
            lm.shelfX1[ch] = sx1[l], lm.shelfX2[ch] = sx2[l], lm.shelfY1[ch] = sy1[l], lm.shelfY2[ch] = sy2[l];
            lm.hpX1[ch] = hx1[l], lm.hpX2[ch] = hx2[l], lm.hpY1[ch] = hy1[l], lm.hpY2[ch] = hy2[l];
        }
    }
    a.mean = ma;
    a.count = ca;
    b.mean = mb;
    b.count = cb;
}

#if defined(__x86_64__) && defined(__GNUC__)
// The always-inlined body is compiled here with AVX2 enabled. Call it only after the CPU check in
// PushStereoPair, since other processors would stop on an illegal instruction.
__attribute__((target("avx2"))) void PushPairAvx2(LoudnessMeter& a, const double* a0, const double* a1,
                                                  LoudnessMeter& b, const double* b0, const double* b1, int32_t n)
{
    PushPairLanes(a, a0, a1, b, b0, b1, n);
}
#endif

}  // namespace

// Both meters must be stereo: all four inputs are read for n samples. The choice of instruction
// set is made at run time on each call.
void PushStereoPair(LoudnessMeter& a, const double* a0, const double* a1, LoudnessMeter& b, const double* b0,
                    const double* b1, int32_t n)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHas(CpuLevel::kAvx2)) {
        PushPairAvx2(a, a0, a1, b, b0, b1, n);
        return;
    }
#endif
    PushPairLanes(a, a0, a1, b, b0, b1, n);
}

bool LoudnessMeter::loudness(double& lufs) const
{
    // Needs half a window of frames, 9600 at 48 kHz, and a positive mean, for which the logarithm
    // exists. Written as !(mean > 0.0) so that NaN is refused as well; lufs is then left
    // unchanged.
    if (count < window / 2 || !(mean > 0.0))
        return false;
    // mean is the summed power of both channels: 0.1 reads as -0.691 - 10 = -10.691 LUFS.
    lufs = -0.691 + 10.0 * std::log10(mean);
    return true;
}

// Divides the auto gain between a stage before the saturation and one after it. The shares add up
// in dB, so the product of the two gains is the whole auto gain. Both forms of the gain must
// agree, as one branch reads autoGainLin and the other autoGainDb.
void SplitAutoGain(double character, double autoGainDb, double autoGainLin, double& beforeLin, double& afterLin)
{
    if (!(character > kAutoGainSplitStart)) {
        beforeLin = autoGainLin;
        afterLin = 1.0;
        return;
    }
    // Falls from 1 at kAutoGainSplitStart to 0 at character 1. Halfway between them w is 0.5, and
    // 6 dB become 3 dB before and 3 dB after. The max keeps w from going negative for a character
    // above 1.
    const double w = std::max(0.0, (1.0 - character) / (1.0 - kAutoGainSplitStart));
    beforeLin = DbToGain(w * autoGainDb);
    afterLin = DbToGain((1.0 - w) * autoGainDb);
}

double OverCeilingGain(double heldPeakPre, double heldPeakPost, double ceilingLin)
{
    // 10^(max(0, 20 log10(p / C)) / 20) = max(1, p / C).
    const double pre = std::max(1.0, std::max(heldPeakPre, 1e-9) / ceilingLin);
    const double post = std::max(1.0, std::max(heldPeakPost, 1e-9) / ceilingLin);
    return post / pre;
}

namespace {

// A percentage row as a fraction, the range read from the row: n * 1 and n * 2 here, exactly.
double PercentFraction(const ParamRow& row, double n)
{
    // An exact result matters for width: a normalized 0.5 gives exactly 1.0, which processSpan
    // tests for to skip the width stage.
    return n * ((row.max - row.min) / 100.0) + row.min / 100.0;
}

}  // namespace

// Reads n by parameter id, so the array must cover the ids used here. It touches no engine state;
// applySettings puts the result into effect.
MaxSettings BuildMaxSettings(const double* n)
{
    auto plain = [n](int id) { return MaxNormalizedToPlain(id, n[id]); };
    MaxSettings s;
    s.gainLin = DbToGain(plain(kMaxGain));
    s.character = PercentFraction(kMaxParams[kMaxCharacter], n[kMaxCharacter]);
    // Runs from 1 at no character to 4 at full; 0.25 gives 1.75. It is never below 1 for a
    // character in 0..1, so its inverse in processSpan is finite.
    s.drive = 1.0 + 3.0 * s.character;
    s.width = PercentFraction(kMaxParams[kMaxWidth], n[kMaxWidth]);
    s.ceilingDb = plain(kMaxCeiling);
    s.releaseMs = plain(kMaxRelease);
    s.truePeak = n[kMaxTruePeak] > 0.5;
    return s;
}

// Changes settings without clearing filters, averages or held peaks, so it can be used between
// blocks.
void MaxEngine::applySettings(const MaxSettings& s)
{
    gainLin = s.gainLin;
    character = s.character;
    drive = s.drive;
    width = s.width;
    ceilingDb = s.ceilingDb;
    // Both limiters get the same settings, so a loudness difference between the two paths comes
    // from the saturation stage and not from the limiting. The release coefficient uses the rate
    // the limiter holds at this moment.
    for (PeakLimiter* l : {&limiter, &referenceLimiter}) {
        l->ceilingDb = s.ceilingDb;
        l->releaseCoef = LimiterReleaseCoef(l->sampleRate, s.releaseMs);
        l->truePeak = s.truePeak;
    }
}

namespace {

// E0[i] = the energy ratio sqrt(E0 / E1) (1 while E1 <= 1e-12) within 0.25..kMaxEnergyRatio,
// E1[i] = the over-ceiling gain of the held peaks H0, H1, for i from `from` to n.
inline __attribute__((always_inline)) void CompensationTail(double* E0, double* E1, const double* H0, const double* H1,
                                                            int32_t from, int32_t n, double ceilingLin)
{
    for (int32_t i = from; i < n; ++i) {
        // Both sides taken, then chosen: no branch in the loop.
        const double root = std::sqrt(E0[i] / E1[i]);
        // With E1 at zero the division above gives infinity or NaN; this choice discards it and
        // takes 1.
        const double ratioNow = E1[i] > 1e-12 ? root : 1.0;
        // An energy of 0.01 before and 0.04 after gives sqrt(0.25) = 0.5; a ratio of 0.1 is raised
        // to 0.25.
        E0[i] = std::min(kMaxEnergyRatio, std::max(0.25, ratioNow));
        const double pre = std::max(1.0, std::max(H0[i], 1e-9) / ceilingLin);
        const double post = std::max(1.0, std::max(H1[i], 1e-9) / ceilingLin);
        // Overwrites the energy that the ratio above was computed from, so this store has to come
        // last.
        E1[i] = post / pre;
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
// GCC 12's AVX-512 headers trip its own uninitialized-value warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// The same steps eight lanes at a time; max_pd(b, a) and min_pd(b, a) are std::max(a, b)
// and std::min(a, b), NaN included.
__attribute__((target("avx512f"))) void CompensationAvx512(double* E0, double* E1, const double* H0, const double* H1,
                                                           int32_t n, double ceilingLin)
{
    const __m512d c = _mm512_set1_pd(ceilingLin);
    const __m512d one = _mm512_set1_pd(1.0);
    const __m512d floor = _mm512_set1_pd(1e-9);
    int32_t i = 0;
    // Takes full groups of eight. With n = 19 it handles 16 elements and leaves 3 to
    // CompensationTail.
    for (; i + 8 <= n; i += 8) {
        const __m512d e0 = _mm512_loadu_pd(E0 + i), e1 = _mm512_loadu_pd(E1 + i);
        const __m512d root = _mm512_sqrt_pd(_mm512_div_pd(e0, e1));
        // The ordered comparison is false for NaN, so such a lane takes the ratio 1, as in the
        // scalar loop.
        const __mmask8 live = _mm512_cmp_pd_mask(e1, _mm512_set1_pd(1e-12), _CMP_GT_OQ);
        const __m512d ratioNow = _mm512_mask_blend_pd(live, one, root);
        _mm512_storeu_pd(E0 + i,
                         _mm512_min_pd(_mm512_max_pd(ratioNow, _mm512_set1_pd(0.25)), _mm512_set1_pd(kMaxEnergyRatio)));
        const __m512d pre = _mm512_max_pd(_mm512_div_pd(_mm512_max_pd(floor, _mm512_loadu_pd(H0 + i)), c), one);
        const __m512d post = _mm512_max_pd(_mm512_div_pd(_mm512_max_pd(floor, _mm512_loadu_pd(H1 + i)), c), one);
        _mm512_storeu_pd(E1 + i, _mm512_div_pd(post, pre));
    }
    CompensationTail(E0, E1, H0, H1, i, n, ceilingLin);
}
#pragma GCC diagnostic pop
#endif

// One channel of the span, element by element: g = x * gain * autoGain (the gained signal),
// ref = g / autoGain when ref is given, and x = the saturated g.
struct ShapeArgs {
    // autoGain is the share applied before the saturation, not the whole auto gain, and invDrive
    // must be 1 / drive.
    double gain, autoGain, character, drive, invDrive;
    bool fastTanh;
};

// Blends the clean signal with tanh(g * drive) / drive. Dividing by the drive keeps the slope at 1
// for small signals, so quiet parts pass almost unchanged. With c = 0.25 and drive 1.75, an input
// of 1 becomes 0.75 + 0.25 * 0.941 / 1.75 = 0.884.
inline __attribute__((always_inline)) void ShapeLanes(double* x, double* g, double* ref, int32_t n, const ShapeArgs& a)
{
    const double gain = a.gain, autoGain = a.autoGain, c = a.character, drv = a.drive, invDrive = a.invDrive;
    // The gained signal is stored before x is overwritten: the loops below read g, and so do the
    // statistics in processSpan.
    for (int32_t i = 0; i < n; ++i)
        g[i] = x[i] * gain * autoGain;
    if (ref)
        for (int32_t i = 0; i < n; ++i)
            ref[i] = g[i] / autoGain;
    int32_t i = 0;
    if (a.fastTanh) {
        for (; i + 8 <= n; i += 8) {
            const MaxV8 m = LoadV8(g + i);
            StoreV8(x + i, (1.0 - c) * m + c * FastTanhLanes<MaxV8, MaxU8>(m * drv) * invDrive);
        }
        // Takes the last n % 8 elements and leaves i at n, so the exact loop below runs only when
        // fastTanh is off.
        for (; i < n; ++i)
            x[i] = (1.0 - c) * g[i] + c * FastTanh(g[i] * drv) * invDrive;
    }
    for (; i < n; ++i)
        x[i] = (1.0 - c) * g[i] + c * std::tanh(g[i] * drv) * invDrive;
}

void ShapeBaseline(double* x, double* g, double* ref, int32_t n, const ShapeArgs& a)
{
    ShapeLanes(x, g, ref, n, a);
}

#if defined(__x86_64__) && defined(__GNUC__)
// The same operations on wider registers (no fused multiply-adds: the same bits).
__attribute__((target("avx2"))) void ShapeAvx2(double* x, double* g, double* ref, int32_t n, const ShapeArgs& a)
{
    ShapeLanes(x, g, ref, n, a);
}

__attribute__((target("avx512f"))) void ShapeAvx512(double* x, double* g, double* ref, int32_t n, const ShapeArgs& a)
{
    ShapeLanes(x, g, ref, n, a);
}
#endif

// Asks for the widest instruction set first; the order matters because a processor with AVX-512
// would also pass the AVX2 check.
void Shape(double* x, double* g, double* ref, int32_t n, const ShapeArgs& a)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHas(CpuLevel::kAvx512)) {
        ShapeAvx512(x, g, ref, n, a);
        return;
    }
    if (CpuHas(CpuLevel::kAvx2)) {
        ShapeAvx2(x, g, ref, n, a);
        return;
    }
#endif
    ShapeBaseline(x, g, ref, n, a);
}

// The arrays are both input and output: energies and held peaks go in, the two gains come out in
// E0 and E1.
void CompensationGains(double* E0, double* E1, const double* H0, const double* H1, int32_t n, double ceilingLin)
{
#if defined(__x86_64__) && defined(__GNUC__)
    if (CpuHas(CpuLevel::kAvx512)) {
        CompensationAvx512(E0, E1, H0, H1, n, ceilingLin);
        return;
    }
#endif
    CompensationTail(E0, E1, H0, H1, 0, n, ceilingLin);
}

}  // namespace

MaxEngine::MaxEngine()
{
    // Gives the scratch buffers a size, so that an engine has room for spans from the start.
    setSpanCapacity(kDefaultSpanCapacity);
}

// Sizes the scratch buffers for one span, with at least 16 samples. A longer block still works, as
// processSlice cuts it to this length. The assignments may allocate memory, so call this outside
// the audio callback.
void MaxEngine::setSpanCapacity(int32_t samples)
{
    const size_t n = static_cast<size_t>(samples < 16 ? 16 : samples);
    for (auto& b : referenceBuffers)
        b.assign(n, 0.0);
    for (auto& b : gainedBuffers)
        b.assign(n, 0.0);
    for (auto& b : statBuffers)
        b.assign(n, 0.0);
}

void MaxEngine::prepare(double fs)
{
    // The sanitized rate replaces the argument before anything is derived from it, so limiters,
    // meters and coefficients agree.
    fs = SanitizeSampleRate(fs);
    limiter.prepare(fs);
    referenceLimiter.prepare(fs);
    referenceMeter.prepare(fs);
    outputMeter.prepare(fs);
    sampleRate = fs;
    // One-pole factors exp(-1 / (T * fs)) with time constants of 0.25 s for energy, 0.5 s for peak
    // decay and 0.03 s for the ratio. At 48 kHz the first is exp(-1 / 12000), about 0.99992.
    energyCoef = std::exp(-1.0 / (0.25 * fs));
    peakDecayCoef = std::exp(-1.0 / (0.5 * fs));
    ratioCoef = std::exp(-1.0 / (0.03 * fs));
    energy[0] = energy[1] = 0.0;
    heldPeak[0] = heldPeak[1] = 0.0;
    ratio = 1.0;
    // Makes the next shaped sample load the averages and peaks directly, so they do not climb from
    // zero.
    statsPrimed = false;
}

// Starts a new peak reading. processSlice only raises inputPeak, so a caller that feeds a block in
// several slices calls this once, before the first.
void MaxEngine::beginBlock()
{
    limiter.beginBlock();
    inputPeak = 0.0;
}

void MaxEngine::processBlock(double* const* buffers, int32_t channels, int32_t samples)
{
    beginBlock();
    processSlice(buffers, channels, samples);
}

void MaxEngine::processSlice(double* const* buffers, int32_t channels, int32_t samples)
{
    if (samples < 0)
        samples = 0;
    // At most two channels are handled; any further buffers are neither read nor written.
    const int32_t k = channels <= 0 ? 0 : (channels >= 2 ? 2 : 1);
    // Has to run before the spans, which overwrite the buffers. A NaN sample does not replace the
    // peak, because std::max keeps its first argument when the comparison fails.
    for (int32_t ch = 0; ch < k; ++ch)
        for (int32_t i = 0; i < samples; ++i)
            inputPeak = std::max(inputPeak, std::fabs(buffers[ch][i]));

    // Without saturation there is no loudness to match, so the reference path and the meters rest.
    const bool matchActive = channels > 0 && character > 0.0 && !bypass;
    const int64_t interval = updateInterval();
    const int32_t capacity = spanCapacity();
    double* span[2] = {k > 0 ? buffers[0] : nullptr, k > 1 ? buffers[1] : nullptr};
    int32_t done = 0;
    while (done < samples) {
        int32_t len = samples - done;
        if (matchActive) {
            // Ends the span where the next loudness update falls, so the new auto gain starts at
            // the very next sample. With an interval of 4800, a counter of 4700 and 512 samples,
            // the spans are 100 and 412 long. A counter already at or past the interval makes no
            // cut.
            const int64_t toUpdate = interval - updateCounter;
            if (toUpdate > 0 && toUpdate < len)
                len = static_cast<int32_t>(toUpdate);
        }
        // Cutting a span elsewhere changes nothing but the reference buffer length.
        if (len > capacity)
            len = capacity;
        processSpan(span, k, len, matchActive, interval);
        // Moves the local pointers only; the caller's array stays as it was.
        for (int ch = 0; ch < k; ++ch)
            span[ch] += len;
        done += len;
    }
}

// Processes one span in place, in the order width, gain and saturation, compensation, limiter,
// meters. samples must not exceed spanCapacity(), the length of the scratch buffers.
void MaxEngine::processSpan(double* const* buffers, int32_t k, int32_t samples, bool matchActive, int64_t interval)
{
    // Without a channel there is nothing to shape; the limiters still advance.
    if (!bypass && k > 0) {
        const double c = character;
        const double ceilingLin = DbToGain(ceilingDb);
        const double invDrive = 1.0 / drive;
        const double D = k == 2 ? 2.0 : 1.0;
        // At width 1 the mid/side round trip would change nothing but the rounding, so it is
        // skipped.
        const bool applyWidth = k == 2 && width != 1.0;
        double* x0 = k > 0 ? buffers[0] : nullptr;
        double* x1 = k > 1 ? buffers[1] : nullptr;
        double* ref0 = referenceBuffers[0].data();
        double* ref1 = referenceBuffers[1].data();
        // Statistics in locals while the loop runs (the buffers could alias them as far as
        // the compiler knows).
        double e0 = energy[0], e1 = energy[1], hp0 = heldPeak[0], hp1 = heldPeak[1], rat = ratio;
        bool primed = statsPrimed;
        const double gain = gainLin, drv = drive, eCoef = energyCoef;
        double autoGain = autoGainLin, postGain = 1.0;
        // Replaces the starting values of both gains. The branch without character ignores
        // postGain, which relies on kAutoGainSplitStart not being negative: postGain is then 1.
        SplitAutoGain(c, autoGainDb, autoGainLin, autoGain, postGain);
        const double pCoef = peakDecayCoef, rCoef = ratioCoef;
        if (applyWidth) {
            for (int32_t i = 0; i < samples; ++i) {
                const double M = (x0[i] + x1[i]) * 0.5;
                // Scales the difference and keeps the sum. For inputs 1 and 0, width 0 gives 0.5
                // on both sides and width 2 gives 1.5 and -0.5.
                const double S = (x0[i] - x1[i]) * 0.5 * width;
                x0[i] = M + S;
                x1[i] = M - S;
            }
        }
        if (c > 0.0) {
            // Elementwise first: the gained signal (kept in gained[]), the reference copy and
            // the saturated signal (in place); then the running statistics sample by sample.
            const ShapeArgs shape{gain, autoGain, c, drv, invDrive, !exactTanh};
            for (int32_t j = 0; j < k; ++j)
                Shape(j == 0 ? x0 : x1, gainedBuffers[j].data(), matchActive ? (j == 0 ? ref0 : ref1) : nullptr,
                      samples, shape);
            const double* g0 = gainedBuffers[0].data();
            const double* g1 = gainedBuffers[1].data();
            // The averages and held peaks (each depends on its last value).
            double* E0 = statBuffers[0].data();
            double* E1 = statBuffers[1].data();
            double* H0 = statBuffers[2].data();
            double* H1 = statBuffers[3].data();
            // The frame values first (a pass the compiler vectorizes; dividing by D = 2 or 1
            // is multiplying by its exact inverse), then the recurrences alone.
            const double invD = 1.0 / D;
            if (k == 2) {
                for (int32_t i = 0; i < samples; ++i) {
                    const double m0 = g0[i], m1 = g1[i], s0 = x0[i], s1 = x1[i];
                    E0[i] = (0.0 + m0 * m0 + m1 * m1) * invD;
                    E1[i] = (0.0 + s0 * s0 + s1 * s1) * invD;
                    H0[i] = std::max(std::max(0.0, std::fabs(m0)), std::fabs(m1));
                    H1[i] = std::max(std::max(0.0, std::fabs(s0)), std::fabs(s1));
                }
            } else {
                for (int32_t i = 0; i < samples; ++i) {
                    const double m0 = g0[i], s0 = x0[i];
                    E0[i] = (0.0 + m0 * m0) * invD;
                    E1[i] = (0.0 + s0 * s0) * invD;
                    H0[i] = std::max(0.0, std::fabs(m0));
                    H1[i] = std::max(0.0, std::fabs(s0));
                }
            }
            for (int32_t i = 0; i < samples; ++i) {
                // The frame values are read out first, because the end of this pass stores the
                // running values in the same arrays.
                const double msPre = E0[i], msPost = E1[i], pkPre = H0[i], pkPost = H1[i];
                e0 = eCoef * e0 + (1.0 - eCoef) * msPre;
                e1 = eCoef * e1 + (1.0 - eCoef) * msPost;
                // A higher peak is taken at once; otherwise the held one decays by pCoef per
                // sample.
                hp0 = hp0 < pkPre ? pkPre : pCoef * hp0;
                hp1 = hp1 < pkPost ? pkPost : pCoef * hp1;
                // The first sample after prepare overrides the smoothing above, which would have
                // started from zero.
                if (!primed) {
                    e0 = msPre;
                    e1 = msPost;
                    hp0 = pkPre;
                    hp1 = pkPost;
                    primed = true;
                }
                E0[i] = e0;
                E1[i] = e1;
                H0[i] = hp0;
                H1[i] = hp1;
            }
            // Energy ratio (into E0) and over-ceiling gain (into E1), sample by sample apart.
            CompensationGains(E0, E1, H0, H1, samples, ceilingLin);
            // The smoothed ratio and the output.
            for (int32_t i = 0; i < samples; ++i) {
                // Smooths the energy ratio over about 30 ms, so the level correction does not
                // follow single samples.
                rat = rCoef * rat + (1.0 - rCoef) * E0[i];
                const double G = E1[i];
                x0[i] = x0[i] * rat * G * postGain;
                if (k == 2)
                    x1[i] = x1[i] * rat * G * postGain;
            }
        } else {
            // Plain gain. The running statistics are not advanced here and keep their last values.
            for (int32_t j = 0; j < k; ++j) {
                double* x = j == 0 ? x0 : x1;
                for (int32_t i = 0; i < samples; ++i)
                    x[i] = x[i] * gain * autoGain;
            }
        }
        // The next span continues from these values; without the store, each span would restart
        // from old averages.
        energy[0] = e0;
        energy[1] = e1;
        heldPeak[0] = hp0;
        heldPeak[1] = hp1;
        ratio = rat;
        statsPrimed = primed;
    }

    if (matchActive) {
        double* ref[2] = {referenceBuffers[0].data(), referenceBuffers[1].data()};
        PeakLimiter::ProcessPair(referenceLimiter, ref, limiter, buffers, k, samples);
        // The meters are independent until an update reads them: with no update inside the
        // span, both are pushed together.
        int32_t first = 0;
        // An update can then fall on the last sample at the earliest, when both meters have taken
        // the whole span.
        if (k == 2 && interval - updateCounter >= samples) {
            PushStereoPair(referenceMeter, ref[0], ref[1], outputMeter, buffers[0], buffers[1], samples);
            // Keeps the loop below from pushing the same samples a second time.
            first = samples;
            updateCounter += samples;
            if (updateCounter >= interval) {
                updateCounter = 0;
                loudnessUpdate();
            }
        } else {
            referenceMeter.pushBlock(k, ref[0], ref[1], samples);
        }
        // Per sample: push, count, and update when the count reaches the interval.
        for (int32_t i = first; i < samples;) {
            const int64_t toUpdate = interval - updateCounter;
            // At least one sample, also when the counter is already at or past the interval;
            // otherwise the loop would not advance.
            const int32_t len = toUpdate <= 1 ? 1 : static_cast<int32_t>(std::min<int64_t>(samples - i, toUpdate));
            outputMeter.pushBlock(k, buffers[0] + i, k > 1 ? buffers[1] + i : nullptr, len);
            updateCounter += len;
            i += len;
            if (updateCounter >= interval) {
                updateCounter = 0;
                loudnessUpdate();
            }
        }
    } else {
        // In bypass, without character or without channels, the main limiter runs alone. The
        // reference limiter, the meters and the auto gain keep their state.
        limiter.process(buffers, k, samples);
    }
}

void MaxEngine::loudnessUpdate()
{
    double lo = 0.0, lr = 0.0;
    // Both meters need enough signal; until then the auto gain holds.
    if (!outputMeter.loudness(lo) || !referenceMeter.loudness(lr))
        return;
    // Non-finite readings (a meter that ran away) never move the gain.
    if (!std::isfinite(lo) || !std::isfinite(lr) || !(lo > -70.0) || !(lr > -70.0))
        return;
    // Closes 12 % of the remaining difference per update, within 12 dB either way. A reference at
    // -10 LUFS and an output at -12 raise the gain by 0.12 * 2 = 0.24 dB. The small step lets the
    // meters follow before the next one.
    autoGainDb = std::min(12.0, std::max(-12.0, autoGainDb + 0.12 * (lr - lo)));
    // Kept in step with the dB value, since SplitAutoGain uses one or the other depending on the
    // character.
    autoGainLin = DbToGain(autoGainDb);
}

}  // namespace qelmar::maximizer
