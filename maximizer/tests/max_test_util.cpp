/*
 * Measures finished signals in plain double arithmetic, so tests have reference readings of peak
 * and loudness. Two meters interpolate between samples with FIR phases: one designs its
 * windowed-sinc taps on each call from the arguments, the other uses a fixed table of four phases.
 * The loudness meter filters each channel, sums the power across channels, averages it in
 * overlapping blocks and gates the blocks twice. Peaks come back as linear magnitudes, to be
 * passed through ToDb where decibels are wanted, while loudness is already logarithmic. No
 * function keeps state between calls.
 */
#include "maximizer/tests/max_test_util.h"

#include <algorithm>
#include <cmath>

namespace qelmar::test {

namespace {

// Sums the power series, whose term k is ((x/2)^k / k!)^2, by scaling the previous term by
// (x/2k)^2. For x = 10 the terms shrink once k passes 5, so the fixed count is ample.
double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

double MeasureTruePeak(const std::vector<double>& x, int kOver, int tapCount, double kBeta)
{
    // An odd tapCount loses one tap, since 2 * kHalf taps are used.
    const int kHalf = tapCount / 2;  // taps each side
    const double pi = std::acos(-1.0);
    // Taps per phase, normalized to unit DC gain.
    std::vector<std::vector<double>> taps(kOver, std::vector<double>(2 * kHalf));
    // Phase 0 is the samples themselves, and its centre tap would divide zero by zero, so it gets
    // no taps.
    for (int p = 1; p < kOver; ++p) {
        double sum = 0.0;
        for (int j = 0; j < 2 * kHalf; ++j) {
            // Distance in samples from the interpolated point, p/kOver after sample i, to tap j.
            // With kHalf = 64, kOver = 16 and p = 8, taps 63 and 64 lie at -0.5 and 0.5.
            const double t = (j - (kHalf - 1)) - p / static_cast<double>(kOver);
            const double s = std::sin(pi * t) / (pi * t);
            const double r = t / (kHalf + 0.5);
            const double w = std::fabs(r) < 1.0 ? BesselI0(kBeta * std::sqrt(1.0 - r * r)) / BesselI0(kBeta) : 0.0;
            taps[p][j] = s * w;
            sum += taps[p][j];
        }
        for (double& t : taps[p])
            t /= sum;
    }
    double peak = 0.0;
    const int n = static_cast<int>(x.size());
    for (int i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
        for (int p = 1; p < kOver; ++p) {
            double acc = 0.0;
            for (int j = 0; j < 2 * kHalf; ++j) {
                const int idx = i - (kHalf - 1) + j;
                // Samples beyond either end count as zero, so an abrupt start or end can read
                // higher than the steady signal.
                if (idx >= 0 && idx < n)
                    acc += taps[p][j] * x[idx];
            }
            peak = std::max(peak, std::fabs(acc));
        }
    }
    return peak;
}

double Bs1770TruePeak(const std::vector<double>& x)
{
    static const double kPhase[2][12] = {
        {0.0017089843750, 0.0109863281250, -0.0196533203125, 0.0332031250000, -0.0594482421875, 0.1373291015625,
         0.9721679687500, -0.1022949218750, 0.0476074218750, -0.0266113281250, 0.0148925781250, -0.0083007812500},
        {-0.0291748046875, 0.0292968750000, -0.0517578125000, 0.0891113281250, -0.1665039062500, 0.4650878906250,
         0.7797851562500, -0.2003173828125, 0.1015625000000, -0.0582275390625, 0.0330810546875, -0.0189208984375},
    };
    // Phases 2 and 3 are phases 1 and 0 reversed.
    double taps[4][12];
    for (int j = 0; j < 12; ++j) {
        taps[0][j] = kPhase[0][j];
        taps[1][j] = kPhase[1][j];
        taps[2][j] = kPhase[1][11 - j];
        taps[3][j] = kPhase[0][11 - j];
    }
    double peak = 0.0;
    const int n = static_cast<int>(x.size());
    // Output m of phase p: sum over j of taps[p][j] * x[m - j], zeros outside the signal.
    for (int m = 0; m < n + 12; ++m) {
        // Past n only the filter tail is left: at m = n + 10 tap 11 still reaches the last sample.
        if (m < n)
            peak = std::max(peak, std::fabs(x[m]));
        for (int p = 0; p < 4; ++p) {
            double acc = 0.0;
            for (int j = 0; j < 12; ++j) {
                const int idx = m - j;
                if (idx >= 0 && idx < n)
                    acc += taps[p][j] * x[idx];
            }
            peak = std::max(peak, std::fabs(acc));
        }
    }
    return peak;
}

double IntegratedLoudness48k(const std::vector<double>* channels, int count)
{
    // K-weighting at 48 kHz: the pre-filter (shelf) and the RLB high-pass.
    const double sb[3] = {1.53512485958697, -2.69169618940638, 1.19839281085285};
    const double sa[3] = {1.0, -1.69065929318241, 0.73248077421585};
    const double hb[3] = {1.0, -2.0, 1.0};
    const double ha[3] = {1.0, -1.99004745483398, 0.99007225036621};
    // channels[0] sets the length, so it must exist and the other channels must be at least as
    // long.
    const size_t n = channels[0].size();
    std::vector<double> power(n, 0.0);
    for (int c = 0; c < count; ++c) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0, u1 = 0, u2 = 0, z1 = 0, z2 = 0;
        for (size_t i = 0; i < n; ++i) {
            const double x = channels[c][i];
            const double y = sb[0] * x + sb[1] * x1 + sb[2] * x2 - sa[1] * y1 - sa[2] * y2;
            // The older value must be shifted first, or x2 and y2 would receive the new sample.
            x2 = x1, x1 = x, y2 = y1, y1 = y;
            const double z = hb[0] * y + hb[1] * u1 + hb[2] * u2 - ha[1] * z1 - ha[2] * z2;
            u2 = u1, u1 = y, z2 = z1, z1 = z;
            power[i] += z * z;
        }
    }
    const size_t block = 19200, step = 4800;
    std::vector<double> z;
    // A trailing partial block is dropped, and a signal under 19200 samples yields no block and so
    // -200.
    for (size_t start = 0; start + block <= n; start += step) {
        double sum = 0.0;
        for (size_t i = start; i < start + block; ++i)
            sum += power[i];
        z.push_back(sum / block);
    }
    auto lufs = [](double ms) { return -0.691 + 10.0 * std::log10(ms); };
    double sum = 0.0;
    int passed = 0;
    for (double v : z)
        if (v > 0.0 && lufs(v) > -70.0)
            sum += v, ++passed;
    if (passed == 0)
        return -200.0;
    // Averages power, not decibels: blocks of 0.1 and 0.0001 average 0.05005, or -13.7, so the
    // gate at -23.7 drops the second (-40.7) and the result is -10.7.
    const double relative = lufs(sum / passed) - 10.0;
    sum = 0.0;
    passed = 0;
    for (double v : z)
        if (v > 0.0 && lufs(v) > -70.0 && lufs(v) > relative)
            sum += v, ++passed;
    return passed == 0 ? -200.0 : lufs(sum / passed);
}

// Returns 0 for an empty signal, which ToDb turns into minus infinity.
double SamplePeak(const std::vector<double>& x)
{
    double p = 0.0;
    for (double v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

double ToDb(double v)
{
    return 20.0 * std::log10(v);
}

}  // namespace qelmar::test
