/*
 * Turns blocks of audio into a 480-band spectrum in dB and a falling output peak, and reads
 * received meter data. EqAnalyzer keeps the latest 1,024 mono samples in a ring that feed fills;
 * hop tells the caller when an analysis is due, and analyze then windows the ring, runs the FFT
 * and writes one level per band. The window, the index order and the twiddles are fixed at
 * construction, while the band edges follow the sample rate. The AVX and two-lane paths share
 * these tables and must give equal results, so a change to the arithmetic of one belongs in the
 * other too.
 */
#include "eq/eq_meters.h"

#include "framework/cpu_features.h"

#include "eq/eq_fast_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace qelmar::eq {
namespace {
constexpr double kPi = 3.14159265358979323846;

using v2d = double __attribute__((vector_size(16)));
using v2f = float __attribute__((vector_size(8)));

// Copying through memcpy lets p have any alignment, which the twiddle tables need: stage 4 starts
// at index 1.
v2d Load2(const double* p)
{
    v2d v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

v2d Widen(const float* p)
{
    v2f f;
    std::memcpy(&f, p, sizeof f);
    return __builtin_convertvector(f, v2d);
}

// Rounds to float on the way back, so the data between FFT stages has float precision although
// each butterfly computes in double.
void Narrow(float* p, v2d v)
{
    const v2f f = __builtin_convertvector(v, v2f);
    std::memcpy(p, &f, sizeof f);
}

// Read once at load, so that the audio thread never takes a guard.
const bool kFftAvx = CpuHas(CpuLevel::kAvx);
// The level in dB of a band's largest magnitude, at least -100.
float BandLevel(double largest)
{
    // A sine of amplitude 1 centred on a bin gives a magnitude near 256: the window averages one
    // half, and the sine splits between two mirrored bins. The factor 4 / 1024 brings that back to
    // 1, or 0 dB.
    const double amplitude = largest * 4.0 / 1024.0;
    // The inner floor keeps the argument positive, since Log10Positive has no case for zero.
    // Silence becomes -140 dB there and leaves as -100.
    return static_cast<float>(std::max(-100.0, 20.0 * Log10Positive(std::max(1e-7, amplitude))));
}

// BandLevel four bands at a time: the same operations, so the same bits.
__attribute__((target("avx"))) void BandLevelsAvx(const double* largest, float* out)
{
    using v4d = double __attribute__((vector_size(32)));
    using v4i = long long __attribute__((vector_size(32)));
    // With any other count the last load and store would run past both arrays.
    static_assert(kEqSpectrumBands % 4 == 0, "whole vectors");
    for (int k = 0; k < kEqSpectrumBands; k += 4) {
        v4d a;
        std::memcpy(&a, largest + k, sizeof a);
        a = a * 4.0 / 1024.0;
        // A NaN fails the comparison and takes the floor, just as std::max(1e-7, amplitude) treats
        // it in BandLevel.
        a = 1e-7 < a ? a : v4d{} + 1e-7;
        Log10PositiveLanes<v4d, v4i>(a);
        v4d db = 20.0 * a;
        db = -100.0 < db ? db : v4d{} - 100.0;
        _mm_storeu_ps(out + k, _mm256_cvtpd_ps((__m256d)db));
    }
}

}  // namespace

MeterBlock InitialMeterBlock()
{
    MeterBlock b;
    std::memset(&b, 0, sizeof b);
    b.inputPeakDb = b.inputRmsDb = b.outputPeakDb = b.outputRmsDb = b.outputPeakHoldDb = -120.0f;
    b.sampleRate = 48000.0f;
    return b;
}

bool ReadMeterPayload(const void* data, uint32_t size, MeterBlock& out)
{
    // A payload of any other size is refused before the copy, so out keeps its old content.
    if (!data || size != kMeterBlockBytes)
        return false;
    std::memcpy(&out, data, kMeterBlockBytes);
    return true;
}

int32_t AuditionBandFromAttr(int64_t value)
{
    // Only the bit pattern of the low half counts: 0xFFFFFFFF gives -1 whether the upper half is
    // zeros or a sign extension.
    const uint32_t low = static_cast<uint32_t>(static_cast<uint64_t>(value) & 0xFFFFFFFFu);
    int32_t v;
    std::memcpy(&v, &low, 4);
    return v;
}

EqAnalyzer::EqAnalyzer()
{
    // A Hann window; the divisor 1023 puts a zero at both ends and makes the shape symmetric.
    for (int i = 0; i < kSize; ++i)
        window_[i] = 0.5 - 0.5 * std::cos(2.0 * kPi * i / 1023.0);
    // Reverses the ten bits of each index: 1 becomes 512, and 3 becomes 768. Storing the input in
    // this order lets the FFT work in place.
    for (int i = 0; i < kSize; ++i) {
        int r = 0;
        for (int bit = 1, v = i; bit < kSize; bit <<= 1, v >>= 1)
            r = (r << 1) | (v & 1);
        rev_[i] = static_cast<int16_t>(r);
    }
    // The twiddle recurrence of each stage, as every group of the stage runs it.
    for (int t = 2; t <= kSize; t *= 2) {
        // Stage t fills t / 2 entries from offset t / 2 - 1, so t = 8 takes 3 to 6, and the ten
        // stages together take 1,023. Each factor is the one before it turned by theta.
        const double theta = -2.0 * kPi / t;
        const double cr = std::cos(theta), ci = std::sin(theta);
        double wr = 1.0, wi = 0.0;
        for (int k = 0; k < t / 2; ++k) {
            twRe_[t / 2 - 1 + k] = wr;
            twIm_[t / 2 - 1 + k] = wi;
            const double nr = wr * cr - wi * ci;
            const double ni = wr * ci + wi * cr;
            wr = nr;
            wi = ni;
        }
    }
    // binRate_ is still -1 here, so this first call is sure to fill the band tables.
    reset(48000.0);
}

void EqAnalyzer::reset(double sampleRate)
{
    std::fill(ring_, ring_ + kSize, 0.0f);
    std::fill(fftRe_, fftRe_ + kSize, 0.0f);
    std::fill(fftIm_, fftIm_ + kSize, 0.0f);
    ringPos_ = 0;
    // An expired countdown makes the first hop with a connected peer due at once.
    hopCountdown_ = 0;
    peakHoldDb_ = -120.0f;
    computeBins(std::max(sampleRate, 8000.0));
}

// Gives each band the bins, both ends included, that analyze searches for its maximum. The bands
// divide 20 Hz to 20 kHz in equal ratios of about 1.0145. The tables depend on the rate alone, so
// an unchanged rate skips all the pow calls.
void EqAnalyzer::computeBins(double m)
{
    if (m == binRate_)
        return;
    binRate_ = m;
    const double delta = m / 1024.0;
    for (int k = 0; k < kEqSpectrumBands; ++k) {
        const double fLo = 20.0 * std::pow(1000.0, k / 480.0);
        const double fHi = 20.0 * std::pow(1000.0, (k + 1) / 480.0);
        double lo = std::floor(fLo / delta);
        // Keeps bin 0, the constant part of the signal, out of the bands.
        if (lo < 2.0)
            lo = 1.0;
        // Takes in at least one bin above lo. At 48,000 Hz a bin is 46.875 Hz wide, so band 0 gets
        // bins 1 to 2, and band 240 (632.5 to 641.6 Hz, or 13.49 to 13.69 bins) gets 13 to 14.
        // Narrow low bands therefore share bins.
        const double hi = std::max(lo + 1.0, std::ceil(fHi / delta));
        // Beyond bin 511 a band is empty; keep the stored numbers small.
        lo_[k] = static_cast<int16_t>(std::min(lo, 4096.0));
        hi_[k] = static_cast<int16_t>(std::min(hi, 4096.0));
    }
}

// The held value falls by 12 dB per second of audio: 480 samples at 48,000 Hz cost 0.12 dB. The
// fall also applies to a new peak, so a block peaking at -6 dB leaves -6.12. Each call advances
// time by n, so a block must be passed once only.
float EqAnalyzer::updatePeakHold(float outputPeakDb, int32_t n, double fs)
{
    const float fall = static_cast<float>(-12.0 * n / std::max(fs, 1.0));
    peakHoldDb_ = std::max(-120.0f, fall + std::max(outputPeakDb, peakHoldDb_));
    return peakHoldDb_;
}

void EqAnalyzer::feed(const double* x0, const double* x1, int32_t n)
{
    // In runs up to the end of the ring, so that each run is one plain loop.
    for (int32_t i = 0; i < n;) {
        // With ringPos_ at 1000 and n = 100 the runs are 24 and 76 samples.
        const int32_t run = std::min(n - i, kSize - ringPos_);
        float* dst = ring_ + ringPos_;
        if (x1) {
            for (int32_t k = 0; k < run; ++k)
                dst[k] = static_cast<float>((x0[i + k] + x1[i + k]) * 0.5);
        } else {
            for (int32_t k = 0; k < run; ++k)
                dst[k] = static_cast<float>(x0[i + k]);
        }
        // The mask wraps because kSize is a power of two. The next place to write is also the
        // oldest sample, where analyze starts reading.
        ringPos_ = (ringPos_ + run) & (kSize - 1);
        i += run;
    }
}

bool EqAnalyzer::hop(int32_t n, double fs, bool peerConnected)
{
    // An expired countdown stays at 0 or below; it never runs down further than one block.
    hopCountdown_ = (hopCountdown_ > 0 ? hopCountdown_ : 0) - std::max(n, static_cast<int32_t>(0));
    // Without a peer the countdown is left expired, so the first block after a connection is due.
    if (hopCountdown_ > 0 || !peerConnected)
        return false;
    // At 48,000 Hz this is 1,584 samples, so blocks of 512 are due on every fourth call. The
    // overshoot of 464 is dropped, not carried over.
    hopCountdown_ = static_cast<int32_t>(0.033 * std::max(fs, 8000.0));
    return true;
}

void EqAnalyzer::fft()
{
    // The input arrives in bit-reversed order (analyze writes it so).
    // Span 2: the twiddle is 1.
    for (int a = 0; a < kSize; a += 2) {
        const double xr = fftRe_[a + 1], xi = fftIm_[a + 1];
        const double vr = xr * twRe_[0] - xi * twIm_[0];
        const double vi = xr * twIm_[0] + xi * twRe_[0];
        const double ar = fftRe_[a], ai = fftIm_[a];
        fftRe_[a + 1] = static_cast<float>(ar - vr);
        fftIm_[a + 1] = static_cast<float>(ai - vi);
        fftRe_[a] = static_cast<float>(ar + vr);
        fftIm_[a] = static_cast<float>(ai + vi);
    }
    // The AVX code must stay behind this test, since a processor without those instructions would
    // fault on them.
    if (kFftAvx) {
        fftStagesAvx();
        return;
    }
    // Wider spans two butterflies at a time (the same float64 operations per butterfly).
    for (int t = 4; t <= kSize; t *= 2)
        stage2(t);
}

// Runs one stage over all groups. It handles two butterflies per step, so t must be at least 4.
void EqAnalyzer::stage2(int t)
{
    const int half = t / 2;
    const double* wr = twRe_ + half - 1;
    const double* wi = twIm_ + half - 1;
    for (int g = 0; g < kSize; g += t) {
        for (int k = 0; k < half; k += 2) {
            const int a = g + k, b = a + half;
            const v2d w0 = Load2(wr + k), w1 = Load2(wi + k);
            const v2d xr = Widen(fftRe_ + b), xi = Widen(fftIm_ + b);
            const v2d vr = xr * w0 - xi * w1;
            const v2d vi = xr * w1 + xi * w0;
            const v2d ar = Widen(fftRe_ + a), ai = Widen(fftIm_ + a);
            // The results overwrite their own inputs, so all four loads must come before the first
            // store.
            Narrow(fftRe_ + b, ar - vr);
            Narrow(fftIm_ + b, ai - vi);
            Narrow(fftRe_ + a, ar + vr);
            Narrow(fftIm_ + a, ai + vi);
        }
    }
}

// Span 4 as above, wider spans four butterflies at a time: the same float64 operations per
// butterfly, so the same bits.
__attribute__((target("avx"))) void EqAnalyzer::fftStagesAvx()
{
    // Groups of span 4 have two butterflies, too few to fill four lanes.
    stage2(4);
    for (int t = 8; t <= kSize; t *= 2) {
        const int half = t / 2;
        const double* wr = twRe_ + half - 1;
        const double* wi = twIm_ + half - 1;
        for (int g = 0; g < kSize; g += t) {
            for (int k = 0; k < half; k += 4) {
                const int a = g + k, b = a + half;
                const __m256d w0 = _mm256_loadu_pd(wr + k), w1 = _mm256_loadu_pd(wi + k);
                const __m256d xr = _mm256_cvtps_pd(_mm_loadu_ps(fftRe_ + b));
                const __m256d xi = _mm256_cvtps_pd(_mm_loadu_ps(fftIm_ + b));
                const __m256d vr = _mm256_sub_pd(_mm256_mul_pd(xr, w0), _mm256_mul_pd(xi, w1));
                const __m256d vi = _mm256_add_pd(_mm256_mul_pd(xr, w1), _mm256_mul_pd(xi, w0));
                const __m256d ar = _mm256_cvtps_pd(_mm_loadu_ps(fftRe_ + a));
                const __m256d ai = _mm256_cvtps_pd(_mm_loadu_ps(fftIm_ + a));
                _mm_storeu_ps(fftRe_ + b, _mm256_cvtpd_ps(_mm256_sub_pd(ar, vr)));
                _mm_storeu_ps(fftIm_ + b, _mm256_cvtpd_ps(_mm256_sub_pd(ai, vi)));
                _mm_storeu_ps(fftRe_ + a, _mm256_cvtpd_ps(_mm256_add_pd(ar, vr)));
                _mm_storeu_ps(fftIm_ + a, _mm256_cvtpd_ps(_mm256_add_pd(ai, vi)));
            }
        }
    }
}

// The first 512 magnitudes, four at a time (the same operations, so the same bits).
__attribute__((target("avx"))) void EqAnalyzer::magnitudesAvx(double* mag) const
{
    for (int i = 0; i < 512; i += 4) {
        const __m256d re = _mm256_cvtps_pd(_mm_loadu_ps(fftRe_ + i));
        const __m256d im = _mm256_cvtps_pd(_mm_loadu_ps(fftIm_ + i));
        _mm256_storeu_pd(mag + i, _mm256_sqrt_pd(_mm256_add_pd(_mm256_mul_pd(re, re), _mm256_mul_pd(im, im))));
    }
}

// The peak, RMS and dynamics fields of block are left as the caller set them.
void EqAnalyzer::analyze(double fs, MeterBlock& block)
{
    // Reads from the oldest sample to the newest, so the window tapers the two ends in time. The
    // imaginary part must be cleared because it still holds the previous spectrum.
    for (int i = 0; i < kSize; ++i) {
        fftRe_[rev_[i]] = static_cast<float>(ring_[(ringPos_ + i) & (kSize - 1)] * window_[i]);
        fftIm_[i] = 0.0f;
    }
    fft();
    const double m = std::max(fs, 8000.0);
    computeBins(m);
    block.sampleRate = static_cast<float>(m);
    block.binCount = kEqSpectrumBands;
    // The input is real, so the upper half of the spectrum mirrors the lower and is not needed.
    double mag[512];
    if (kFftAvx) {
        magnitudesAvx(mag);
    } else {
        for (int i = 0; i < 512; ++i) {
            const double re = fftRe_[i], im = fftIm_[i];
            mag[i] = std::sqrt(re * re + im * im);
        }
    }
    double largest[kEqSpectrumBands];
    for (int k = 0; k < kEqSpectrumBands; ++k) {
        const int lo = lo_[k];
        const int hi = std::min(static_cast<int>(hi_[k]), 511);
        double v = 0.0;
        // A band starting beyond bin 511 runs no step and keeps 0, which ends as -100 dB; at 8,000
        // Hz that happens from about 4 kHz up.
        for (int i = lo; i <= hi; ++i)
            v = std::max(v, mag[i]);
        largest[k] = v;
    }
    if (kFftAvx) {
        BandLevelsAvx(largest, block.spectrumDb);
        return;
    }
    for (int k = 0; k < kEqSpectrumBands; ++k)
        block.spectrumDb[k] = BandLevel(largest[k]);
}

}  // namespace qelmar::eq
