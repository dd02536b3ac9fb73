/*
 * Checks the meter block, which carries levels and a 480-band spectrum, and the analyser that
 * fills it. EqAnalyzer is reset for a sample rate, fed samples into a ring of 1024 floats, and
 * then asked to analyze that ring into band levels; the hop countdown and the peak hold are
 * further state it keeps between calls. The central check runs an independent, plainly written
 * transform over the same ring and compares it band by band. The other cases pin exact numbers for
 * bin ranges, block cadence, peak decay and ring wrap.
 */
#include "eq/eq_meters.h"
#include "framework/fixed_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace qelmar::eq {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(EqMeters, InitialBlockAndPayload)
{
    const MeterBlock b = InitialMeterBlock();
    EXPECT_EQ(b.inputPeakDb, -120.0f);
    EXPECT_EQ(b.outputRmsDb, -120.0f);
    EXPECT_EQ(b.outputPeakHoldDb, -120.0f);
    EXPECT_EQ(b.sampleRate, 48000.0f);
    EXPECT_EQ(b.binCount, 0);
    EXPECT_EQ(b.dynGainDb[7], 0.0f);
    EXPECT_EQ(b.spectrumDb[479], 0.0f);

    MeterBlock src = b, dst = InitialMeterBlock();
    src.spectrumDb[10] = -42.0f;
    // The size must match exactly: one byte short, one byte long and a null source are each
    // refused, and the refusals leave dst as it was. The 1980 bytes fit seven 4-byte fields, eight
    // dynamic gains and 480 spectrum levels: 28 + 32 + 1920.
    EXPECT_FALSE(ReadMeterPayload(&src, 1979, dst));
    EXPECT_FALSE(ReadMeterPayload(&src, 1981, dst));
    EXPECT_FALSE(ReadMeterPayload(nullptr, 1980, dst));
    EXPECT_EQ(dst.spectrumDb[10], 0.0f);
    EXPECT_TRUE(ReadMeterPayload(&src, 1980, dst));
    EXPECT_EQ(dst.spectrumDb[10], -42.0f);
}

TEST(EqMeters, AuditionBandAndMessageText)
{
    EXPECT_EQ(AuditionBandFromAttr(3), 3);
    EXPECT_EQ(AuditionBandFromAttr(-1), -1);
    // The 64-bit attribute is narrowed to its low 32 bits, so 0x100000005 reads as 5. Values past
    // the last band, such as 9, pass through unclamped.
    EXPECT_EQ(AuditionBandFromAttr(0x100000005LL), 5);
    EXPECT_EQ(AuditionBandFromAttr(9), 9);
    char field[64] = "old";
    CopyMessageText(field, nullptr);
    EXPECT_STREQ(field, "old");
    CopyMessageText(field, kEqMeterMessageId);
    EXPECT_STREQ(field, "qelmar.meter");
    const std::string longText(100, 'x');
    // A text longer than the 64-byte field is cut to 63 characters so that the terminator still
    // fits.
    CopyMessageText(field, longText.c_str());
    EXPECT_EQ(std::strlen(field), 63u);
}

TEST(EqMeters, BandBins)
{
    EqAnalyzer a;
    a.reset(48000);
    int lo, hi;
    a.bandBins(0, lo, hi);
    // At 48 kHz a bin is 46.875 Hz wide, so 20 Hz falls in bin 0. The range is lifted to start at
    // bin 1, which keeps DC out of the lowest band.
    EXPECT_EQ(lo, 1);
    EXPECT_EQ(hi, 2);
    a.bandBins(479, lo, hi);
    // The last band runs from about 19,714 Hz to 20,000 Hz: 420.57 rounds down to 420 and 426.67
    // rounds up to 427.
    EXPECT_EQ(lo, 420);
    EXPECT_EQ(hi, 427);
    for (int k = 0; k < kEqSpectrumBands; ++k) {
        a.bandBins(k, lo, hi);
        EXPECT_GE(hi - lo, 1) << k;
    }
}

// The analysis written out plainly: window, swap-based bit reversal, one butterfly at a time in
// float64 stored as float32, the band maxima and the C library's log10. The analyser's own log10
// is within a few ulp, so its levels agree to 1e-4 dB (in practice to the bit).
void ReferenceSpectrum(const float* ring, int ringPos, double fs, float* out)
{
    const int n = 1024;
    std::vector<float> re(n), im(n, 0.0f);
    // Reading starts at ringPos, the next slot to be written and so the oldest sample, which puts
    // the window over the samples in time order.
    for (int i = 0; i < n; ++i)
        re[i] = static_cast<float>(ring[(ringPos + i) % n] * (0.5 - 0.5 * std::cos(2.0 * kPi * i / 1023.0)));
    // j counts in bit-reversed order by carrying from the top bit down: i = 1 gives 512, i = 2
    // gives 256, i = 3 gives 768.
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j |= bit;
        // Swapping only when i < j exchanges each pair once; without the test the second visit
        // would undo the first.
        if (i < j) {
            std::swap(re[i], re[j]);
            std::swap(im[i], im[j]);
        }
    }
    for (int t = 2; t <= n; t *= 2) {
        const double theta = -2.0 * kPi / t, cr = std::cos(theta), ci = std::sin(theta);
        for (int g = 0; g < n; g += t) {
            // The twiddle restarts at 1 for each group, so rounding in the recurrence below builds
            // up over at most t / 2 steps.
            double wr = 1.0, wi = 0.0;
            for (int k = 0; k < t / 2; ++k) {
                const int a = g + k, b = a + t / 2;
                const double xr = re[b], xi = im[b];
                const double vr = xr * wr - xi * wi, vi = xr * wi + xi * wr;
                const double ar = re[a], ai = im[a];
                re[b] = static_cast<float>(ar - vr);
                im[b] = static_cast<float>(ai - vi);
                re[a] = static_cast<float>(ar + vr);
                im[a] = static_cast<float>(ai + vi);
                const double nr = wr * cr - wi * ci, ni = wr * ci + wi * cr;
                wr = nr;
                wi = ni;
            }
        }
    }
    // Rates below 8000 Hz are analysed as 8000 Hz, so a request for 4000 gives bins of 7.8125 Hz.
    const double m = std::max(fs, 8000.0), delta = m / 1024.0;
    for (int k = 0; k < kEqSpectrumBands; ++k) {
        double lo = std::floor(20.0 * std::pow(1000.0, k / 480.0) / delta);
        if (lo < 2.0)
            lo = 1.0;
        const double hi = std::max(lo + 1.0, std::ceil(20.0 * std::pow(1000.0, (k + 1) / 480.0) / delta));
        double largest = 0.0;
        // The range includes hi but stops at bin 511. A band that starts beyond it never enters
        // the loop, keeps 0, and ends at the -100 dB floor.
        for (int i = static_cast<int>(lo); i <= std::min(hi, 511.0); ++i)
            largest =
                std::max(largest, std::sqrt(static_cast<double>(re[i]) * re[i] + static_cast<double>(im[i]) * im[i]));
        // The window averages one half and a sine splits over two mirrored bins, so a full-scale
        // sine peaks near 1024 / 4 = 256. The factor 4 / 1024 brings that to 1, or 0 dB.
        out[k] = static_cast<float>(std::max(-100.0, 20.0 * std::log10(std::max(1e-7, largest * 4.0 / 1024.0))));
    }
}

TEST(EqMeters, SpectrumMatchesPlainAnalysis)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> d(-0.7, 0.7);
    int differ = 0;
    for (double fs : {22050.0, 44100.0, 48000.0, 96000.0}) {
        EqAnalyzer a;
        a.reset(fs);
        // A ring that wraps at different points, from full scale down to the floor.
        const struct {
            int block;
            double scale;
        } feeds[] = {{1024, 1.0}, {700, 1e-3}, {333, 3e-6}, {1024, 2e-7}};
        // The analyser is not reset between feeds, so the write position moves to 0, 700, 9 and 9
        // and later rings can mix samples of two scales.
        for (const auto& f : feeds) {
            const int block = f.block;
            std::vector<double> x(block), y(block);
            for (int i = 0; i < block; ++i) {
                x[i] = d(rng) * f.scale;
                y[i] = d(rng) * 0.1 * f.scale;
            }
            a.feed(x.data(), y.data(), block);
            std::vector<float> ring(a.ring(), a.ring() + 1024);
            float ref[kEqSpectrumBands];
            ReferenceSpectrum(ring.data(), a.ringPos(), fs, ref);
            MeterBlock b = InitialMeterBlock();
            a.analyze(fs, b);
            for (int k = 0; k < kEqSpectrumBands; ++k) {
                ASSERT_NEAR(b.spectrumDb[k], ref[k], 1e-4) << "fs " << fs << " band " << k;
                // Counts bands that differ at all, out of 4 rates x 4 feeds x 480 bands = 7680
                // comparisons.
                differ += b.spectrumDb[k] != ref[k];
            }
        }
    }
    // Rounding to float32 hides the last ulp or two: a handful of bands at most.
    EXPECT_LE(differ, 16);
}

TEST(EqMeters, SineOnBinCentreReadsZeroDb)
{
    EqAnalyzer a;
    a.reset(48000);
    // Bin 64 is 64 x 46.875 = 3000 Hz, a whole number of cycles in the ring. The window's 1023
    // divisor leaves the peak about 0.01 dB low, well inside the 0.05 tolerance.
    const int bin = 64;  // 3 kHz
    std::vector<double> x(1024);
    for (int i = 0; i < 1024; ++i)
        x[i] = std::sin(2 * kPi * bin * i / 1024.0);
    a.feed(x.data(), nullptr, 1024);
    MeterBlock b = InitialMeterBlock();
    a.analyze(48000, b);
    EXPECT_EQ(b.binCount, 480);
    EXPECT_EQ(b.sampleRate, 48000.0f);
    float best = -200;
    for (int k = 0; k < kEqSpectrumBands; ++k) {
        int lo, hi;
        a.bandBins(k, lo, hi);
        // Bands near 3 kHz are narrower than one bin and their ranges are inclusive, so several
        // neighbours contain bin 64 and each must read the full level.
        if (lo <= bin && bin <= hi) {
            EXPECT_NEAR(b.spectrumDb[k], 0.0, 0.05) << k;
        }
        best = std::max(best, b.spectrumDb[k]);
    }
    EXPECT_NEAR(best, 0.0, 0.05);
    EXPECT_LT(b.spectrumDb[0], -60.0f);
}

TEST(EqMeters, SilenceAndLowRates)
{
    struct {
        double fs;
        float expectRate;
        int firstEmptyFrom;
    } cases[] = {{48000, 48000, 480}, {22050, 22050, 0}, {4000, 8000, 0}};
    for (const auto& c : cases) {
        EqAnalyzer a;
        a.reset(c.fs);
        std::vector<double> zero(2000, 0.0);
        a.feed(zero.data(), zero.data(), 2000);
        MeterBlock b = InitialMeterBlock();
        a.analyze(c.fs, b);
        EXPECT_EQ(b.sampleRate, c.expectRate);
        for (int k = 0; k < kEqSpectrumBands; ++k)
            ASSERT_EQ(b.spectrumDb[k], -100.0f) << c.fs << " band " << k;
    }
    // At 22,050 Hz bands from about 11 kHz lie beyond bin 511.
    EqAnalyzer a;
    a.reset(22050);
    int lo, hi;
    a.bandBins(479, lo, hi);
    EXPECT_GT(lo, 511);
    a.bandBins(380, lo, hi);  // about 4.8 kHz
    EXPECT_LT(hi, 511);
}

TEST(EqMeters, HopCadence)
{
    struct {
        int block;
        bool peer;
        // The interval at 48 kHz is 1584 samples. Block 1 starts it, blocks 2 to 4 leave 1072, 560
        // and 48, and block 5 takes it below zero. It then restarts at the full 1584 without
        // carrying the overshoot, which would have made block 8 due instead of 9.
        std::vector<int> due;
    } cases[] = {
        {512, true, {1, 5, 9}},
        {4096, true, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {512, false, {}},
    };
    for (const auto& c : cases) {
        EqAnalyzer a;
        a.reset(48000);
        std::vector<int> due;
        for (int blk = 1; blk <= 10; ++blk)
            if (a.hop(c.block, 48000, c.peer))
                due.push_back(blk);
        EXPECT_EQ(due, c.due) << c.block;
        if (!c.peer) {
            EXPECT_LE(a.hopCountdown(), 0);
            EXPECT_TRUE(a.hop(c.block, 48000, true));  // the first block after a connection
            EXPECT_EQ(a.hopCountdown(), 1584);
        }
    }
    EqAnalyzer a;
    a.reset(44100);
    a.hop(16, 44100, true);
    EXPECT_EQ(a.hopCountdown(), 1455);
    // A countdown left expired for a long time does not run away.
    for (int i = 0; i < 100000; ++i)
        a.hop(1 << 20, 44100, false);
    // The loop offers about 1e11 samples, far beyond a 32-bit count, yet the countdown may sink no
    // lower than one block's length.
    EXPECT_GE(a.hopCountdown(), -(1 << 20));
}

TEST(EqMeters, PeakHoldAndRing)
{
    EqAnalyzer a;
    a.reset(48000);
    EXPECT_EQ(a.updatePeakHold(-180.0f, 512, 48000), -120.0f);
    // The new peak is taken first and then decays over the same block: 4800 samples are 0.1 s, so
    // -6 becomes -7.2. A block of length 0 does not decay, hence the exact -1 further down.
    EXPECT_FLOAT_EQ(a.updatePeakHold(-6.0f, 4800, 48000), -7.2f);  // falls 12 dB per second
    EXPECT_FLOAT_EQ(a.updatePeakHold(-180.0f, 24000, 48000), -13.2f);
    EXPECT_FLOAT_EQ(a.updatePeakHold(-1.0f, 0, 48000), -1.0f);
    for (int i = 0; i < 20; ++i)
        a.updatePeakHold(-180.0f, 48000, 48000);
    EXPECT_EQ(a.peakHoldDb(), -120.0f);

    const double x0[3] = {1.0, 0.5, -1.0}, x1[3] = {0.0, 0.5, 1.0};
    a.feed(x0, x1, 3);
    // Stereo input is stored as the mean of both channels, so 1 and -1 cancel to 0; a null second
    // channel stores the first one unchanged.
    EXPECT_EQ(a.ring()[0], 0.5f);
    EXPECT_EQ(a.ring()[1], 0.5f);
    EXPECT_EQ(a.ring()[2], 0.0f);
    a.feed(x0, nullptr, 3);
    EXPECT_EQ(a.ring()[3], 1.0f);
    EXPECT_EQ(a.ring()[5], -1.0f);
    EXPECT_EQ(a.ringPos(), 6);
    std::vector<double> many(1024 + 10, 0.25);
    a.feed(many.data(), nullptr, static_cast<int>(many.size()));
    EXPECT_EQ(a.ringPos(), (6 + 1034) % 1024);

    // Blocks of any length, mono and stereo, land sample by sample as one write per sample would.
    std::vector<float> ring(a.ring(), a.ring() + 1024);
    int pos = a.ringPos();
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-1.0, 1.0);
    // The lengths include an empty block, one exactly as long as the ring and one of 2100 that
    // laps it twice. Odd lengths run as stereo, even ones as mono.
    for (int n : {1, 1023, 17, 2100, 0, 1024, 511, 513}) {
        std::vector<double> l(n), r(n);
        for (int i = 0; i < n; ++i) {
            l[i] = d(rng);
            r[i] = d(rng);
        }
        const bool stereo = n % 2 == 1;
        a.feed(l.data(), stereo ? r.data() : nullptr, n);
        for (int i = 0; i < n; ++i) {
            ring[pos] = stereo ? static_cast<float>((l[i] + r[i]) * 0.5) : static_cast<float>(l[i]);
            pos = (pos + 1) % 1024;
        }
        ASSERT_EQ(a.ringPos(), pos) << n;
        for (int i = 0; i < 1024; ++i)
            ASSERT_EQ(a.ring()[i], ring[i]) << n << " at " << i;
    }
}

}  // namespace
}  // namespace qelmar::eq
