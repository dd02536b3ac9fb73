/*
 * Holds the lane kernels for the detector, the gain computer and the skewed section chain against
 * scalar loops written out here. Each test draws input from a seeded generator, runs the scalar
 * form on a copy of the starting state, then gives the same start to the kernels the CPU supports.
 * Outputs and final states are both compared, because an error in a state would surface only in a
 * later block. Comparison is exact except between the fused detector kernels and the unfused
 * reference, whose roundings differ.
 */
#include "eq/eq_lanes.h"

#include "eq/eq_fast_math.h"
#include "eq/eq_filter.h"
#include "framework/cpu_features.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace qelmar::eq {
namespace {

constexpr double kFs = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// a b + c rounded once, by the CPU (some C libraries' fma is not).
__attribute__((target("fma"))) double Fused(double a, double b, double c)
{
    // Works on the lowest element and needs a CPU with FMA; its one caller runs after the AVX-512
    // check.
    return _mm_cvtsd_f64(_mm_fmadd_sd(_mm_set_sd(a), _mm_set_sd(b), _mm_set_sd(c)));
}

using DetectorKernel = void (*)(const double*, const double*, int32_t, const double (*)[kDetectorLanes], double*,
                                double*, uint32_t, double*);

// What one run leaves behind: the two filter states per lane, and the largest absolute output of
// that run.
struct DetectorRun {
    double s1[kDetectorLanes], s2[kDetectorLanes], peak[kDetectorLanes];
};

// Band-passes from 20 Hz to 20 kHz, Q 0.5 to 24, states from a warm-up run, two inputs, a mask.
struct DetectorCase {
    // Rows are b0, b1, b2, a1, a2, already divided by a0, with one column per lane.
    double c[5][kDetectorLanes];
    double s1[kDetectorLanes], s2[kDetectorLanes];
    double x0[16], x1[16];

    explicit DetectorCase(unsigned seed)
    {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        for (int l = 0; l < kDetectorLanes; ++l) {
            // The integer division gives lanes in pairs the same base frequency, and the odd lane
            // of a pair sits 10 percent higher. Lanes 0 and 1 are at 20 and 22 Hz, lanes 14 and 15
            // at 20000 and 22000 Hz, still below half the sample rate.
            const double f = 20.0 * std::pow(1000.0, (l / 2) / 7.0) * (l % 2 ? 1.1 : 1.0);
            // Cycles through 0.5, 6.375, 12.25, 18.125 and 24, so neighbouring lanes differ in Q
            // as well.
            const double q = 0.5 + 23.5 * (l % 5) / 4.0;
            const double w0 = 2 * kPi * f / kFs, alpha = std::sin(w0) / (2 * q), a0 = 1 + alpha;
            c[0][l] = alpha / a0;
            c[1][l] = 0.0;
            c[2][l] = -alpha / a0;
            c[3][l] = -2 * std::cos(w0) / a0;
            c[4][l] = (1 - alpha) / a0;
            s1[l] = 0.01 * u(rng);
            s2[l] = 0.01 * u(rng);
        }
        for (int i = 0; i < 16; ++i) {
            x0[i] = 0.5 * u(rng);
            x1[i] = 0.5 * u(rng);
        }
    }

    // The kernel updates states in place, so it works on copies and the case can be reused for the
    // next kernel and mask. The peak array is handed over unset; the kernel has to fill it without
    // reading it.
    DetectorRun run(DetectorKernel k, int32_t m, uint32_t lanes) const
    {
        DetectorRun r;
        std::memcpy(r.s1, s1, sizeof s1);
        std::memcpy(r.s2, s2, sizeof s2);
        k(x0, x1, m, c, r.s1, r.s2, lanes, r.peak);
        return r;
    }

    // Lane by lane in the engine's band-by-band form.
    DetectorRun reference(int32_t m, uint32_t lanes) const
    {
        DetectorRun r;
        for (int l = 0; l < kDetectorLanes; ++l) {
            double a = s1[l], b = s2[l], pk = 0.0;
            for (int32_t i = 0; i < m; ++i) {
                // Even lanes listen to the first input, odd lanes to the second.
                const double x = l % 2 ? x1[i] : x0[i];
                const double y = c[0][l] * x + a;
                // Transposed direct form II: the first state takes the old value of the second, so
                // it must be updated before it.
                a = c[1][l] * x - c[3][l] * y + b;
                b = c[2][l] * x - c[4][l] * y;
                pk = std::max(pk, std::fabs(y));
            }
            // A masked-out lane is still filtered and still reports its peak; only its states go
            // back to their starting values.
            r.s1[l] = lanes & (1u << l) ? a : s1[l];
            r.s2[l] = lanes & (1u << l) ? b : s2[l];
            r.peak[l] = pk;
        }
        return r;
    }
};

// Every detector kernel this CPU runs against the band-by-band form: the plain one its bits, the
// fused ones within 1e-12 (relative to the state's scale) and each other's bits; masked-out lanes
// keep their states exactly.
TEST(EqLanes, DetectorKernelsMatchTheBandByBandForm)
{
    // All lanes, the even ones, the first pair, the last pair, none, and a scattered set (lanes 3,
    // 5, 6, 10 and 13). The sample counts below cover a full block of 16, a part block and a
    // single sample.
    const uint32_t masks[] = {0xffffu, 0x5555u, 0x0003u, 0xc000u, 0x0u, 0x2468u};
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const DetectorCase dc(seed);
        for (uint32_t mask : masks)
            for (int32_t m : {16, 5, 1}) {
                const DetectorRun want = dc.reference(m, mask);
                const DetectorRun plain = dc.run(RunDetectorLanes, m, mask);
                for (int l = 0; l < kDetectorLanes; ++l) {
                    ASSERT_EQ(plain.s1[l], want.s1[l]) << l;
                    ASSERT_EQ(plain.s2[l], want.s2[l]) << l;
                    ASSERT_EQ(plain.peak[l], want.peak[l]) << l;
                }
                if (!CpuHas(CpuLevel::kAvx2))
                    continue;
                const DetectorRun fma = dc.run(RunDetectorLanesFma, m, mask);
                for (int l = 0; l < kDetectorLanes; ++l) {
                    ASSERT_NEAR(fma.s1[l], want.s1[l], 1e-12) << l;
                    ASSERT_NEAR(fma.s2[l], want.s2[l], 1e-12) << l;
                    ASSERT_NEAR(fma.peak[l], want.peak[l], 1e-12) << l;
                    // Tested for equality on top of the tolerance, since a state rewritten with a
                    // tiny change would pass at 1e-12.
                    if (!(mask & (1u << l))) {
                        ASSERT_EQ(fma.s1[l], dc.s1[l]);
                        ASSERT_EQ(fma.s2[l], dc.s2[l]);
                    }
                }
                if (!CpuHas(CpuLevel::kAvx512))
                    continue;
                // Compared with the fused result and not with the reference: both kernels round
                // alike, so their bits must agree. This is why the AVX2 run has to come first.
                const DetectorRun wide = dc.run(RunDetectorLanes512, m, mask);
                for (int l = 0; l < kDetectorLanes; ++l) {
                    ASSERT_EQ(wide.s1[l], fma.s1[l]) << l;
                    ASSERT_EQ(wide.s2[l], fma.s2[l]) << l;
                    ASSERT_EQ(wide.peak[l], fma.peak[l]) << l;
                }
            }
    }
}

// The gain computer in lanes gives, lane by lane and step by step, the bits of the band-by-band
// form (the C library's exp aside: aA and aR come in), on every kernel this CPU runs; lanes off
// keep their values.
TEST(EqLanes, DynamicLanesGiveTheBandByBandBits)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int round = 0; round < 400; ++round) {
        // Walks through every step count from 1 to kMaxSteps as the rounds go on.
        const int steps = 1 + round % DynamicLanesIo::kMaxSteps;
        DynamicLanesIo io;
        for (int b = 0; b < 8; ++b) {
            io.envelope[b] = -120.0 + 125.0 * u(rng);
            // The comparison yields 0 or 1, so about one band in five starts with no gain
            // reduction; likewise about one in ten gets a range of zero below.
            io.gain[b] = -24.0 * u(rng) * (u(rng) < 0.8);
            io.threshold[b] = -60.0 * u(rng);
            io.range[b] = 24.0 * u(rng) * (u(rng) < 0.9);
            // Smoothing factor for one step of 16 samples with the time in milliseconds: 100 ms is
            // 4800 samples, giving exp(-16 / 4800) = 0.9967. The floors of 0.2 and 5 ms keep the
            // divisor above zero.
            io.attack[b] = std::exp(-16 / (std::max(500.0 * u(rng), 0.2) * 0.001 * kFs));
            io.release[b] = std::exp(-16 / (std::max(4000.0 * u(rng), 5.0) * 0.001 * kFs));
            // Nonzero switches the gain computer on for the band; with 0 the envelope and gain
            // stay as given.
            io.dyn[b] = u(rng) < 0.75 ? -1 : 0;
            io.base[b] = -24.0 + 48.0 * u(rng);
            const double w0 = 2 * kPi * (20.0 + 19980.0 * u(rng)) / kFs;
            // Cosine and alpha depend on frequency and Q but not on gain, so they stay fixed while
            // the gain moves.
            io.c[b] = std::cos(w0);
            io.alpha[b] = std::sin(w0) / (2.0 * (0.1 + 17.9 * u(rng)));
            // The coefficients in force: kept where the total stays (a band whose gain does not move).
            io.lastTotal[b] = u(rng) < 0.5 ? io.base[b] + io.gain[b] : 100.0 * u(rng);
            // Random values are no real Bell design, so a kernel that recomputes a band whose
            // total did not move gives itself away.
            for (int q = 0; q < 5; ++q)
                io.last[q][b] = u(rng);
            // Peaks from silence (below the 1e-7 floor) to loud, envelopes on both sides of them.
            for (int k = 0; k < steps; ++k) {
                const double p = u(rng);
                io.peak[k][b] = p < 0.05 ? 0.0 : (p < 0.1 ? 5e-8 : std::pow(10.0, -7.0 + 7.5 * u(rng)));
            }
        }
        // The reference works on its own copies, leaving io as the common starting point for the
        // kernels.
        double envelope[8], gain[8], total[DynamicLanesIo::kMaxSteps][8], want[DynamicLanesIo::kMaxSteps][5][8];
        for (int b = 0; b < 8; ++b) {
            envelope[b] = io.envelope[b];
            gain[b] = io.gain[b];
            double lastTotal = io.lastTotal[b], last[5];
            for (int q = 0; q < 5; ++q)
                last[q] = io.last[q][b];
            for (int k = 0; k < steps; ++k) {
                if (io.dyn[b]) {
                    // The floor of 1e-7 puts silence at -140 dB and keeps zero out of the
                    // logarithm.
                    const double levelDb = 20.0 * Log10Positive(std::max(1e-7, io.peak[k][b]));
                    double& env = envelope[b];
                    // The envelope rises with the attack factor and falls with the release factor,
                    // chosen from its value before the update.
                    env = levelDb + (env - levelDb) * (env < levelDb ? io.attack[b] : io.release[b]);
                    const double over = env - io.threshold[b];
                    // Reduction grows in proportion over the first 6 dB above the threshold, then
                    // stops at the range. With a range of 12, 3 dB over gives -6 and 6 dB or more
                    // gives -12.
                    const double target = over > 0.0 ? -std::min(over * io.range[b] / 6.0, io.range[b]) : 0.0;
                    double& g = gain[b];
                    // Gains are zero or negative, so a target below the current gain means more
                    // reduction and uses the attack factor.
                    g = target + (g - target) * (target < g ? io.attack[b] : io.release[b]);
                }
                total[k][b] = io.base[b] + gain[b];
                // The gain-only Bell update of updateBandCoefficients, where the total moved.
                if (total[k][b] != lastTotal) {
                    // A is the square root of the linear gain: a total of +12 dB gives 10^0.3 =
                    // 1.995.
                    const double A = Exp10Small(total[k][b] / 40.0);
                    const double c2 = -2 * io.c[b], aa = io.alpha[b] * A, ad = io.alpha[b] / A, a0 = 1 + ad;
                    const double v[5] = {(1 + aa) / a0, c2 / a0, (1 - aa) / a0, c2 / a0, (1 - ad) / a0};
                    std::copy(v, v + 5, last);
                    // Remembered across steps, so the next one is compared with the total the
                    // current coefficients were made for.
                    lastTotal = total[k][b];
                }
                // Recorded at each step, including those that keep the earlier coefficients.
                for (int q = 0; q < 5; ++q)
                    want[k][q][b] = last[q];
            }
        }
        using Kernel = void (*)(DynamicLanesIo&, int);
        const std::pair<Kernel, CpuLevel> kernels[] = {{DynamicLanes, CpuLevel::kScalar},
                                                       {DynamicLanesAvx2, CpuLevel::kAvx2},
                                                       {DynamicLanes512, CpuLevel::kAvx512}};
        for (auto [kernel, level] : kernels) {
            if (!CpuHas(level))
                continue;
            // A fresh copy for each kernel, because it writes its envelope and gain back into the
            // struct.
            DynamicLanesIo got = io;
            kernel(got, steps);
            for (int b = 0; b < 8; ++b) {
                ASSERT_EQ(got.envelope[b], envelope[b]) << b;
                ASSERT_EQ(got.gain[b], gain[b]) << b;
                for (int k = 0; k < steps; ++k) {
                    ASSERT_EQ(got.total[k][b], total[k][b]);
                    const double* rows[5] = {got.b0[k], got.b1[k], got.b2[k], got.a1[k], got.a2[k]};
                    for (int q = 0; q < 5; ++q)
                        ASSERT_EQ(rows[q][b], want[k][q][b]) << "step " << k << " band " << b << " row " << q;
                }
            }
        }
    }
}

// The skewed chain against the plain fused chain, section by section and sample by sample, for
// every chain length it takes, with moving and fixed sections (the fixed ones with a coefficient
// set per channel): the same bits, and the lanes past the chain left alone.
TEST(EqLanes, SkewedSectionsGiveTheChainBits)
{
    if (!CpuHas(CpuLevel::kAvx512))
        GTEST_SKIP() << "no AVX-512";
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Five sub-blocks of 16 samples make 80 samples a run; the stride is the distance in doubles
    // between the rows of successive sub-blocks.
    constexpr int kSteps = 5, kStride = 16;
    auto bell = [&](double* v) {
        BiquadCoeffs c[4];
        DesignEqFilter(kEqBell, kFs, 20.0 * std::pow(1000.0, u(rng)), -12.0 + 24.0 * u(rng), 0.3 + 5.0 * u(rng), c);
        const double w[5] = {c[0].b0, c[0].b1, c[0].b2, c[0].a1, c[0].a2};
        std::copy(w, w + 5, v);
    };
    for (int count = 1; count <= 16; ++count) {
        for (uint32_t sections : {0u, 0xffffu, 0x5555u}) {
            SkewMoving moving;
            // Drops sections past the end of the chain: with 3 sections, 0x5555 becomes 5, so
            // sections 0 and 2 move and section 1 is fixed.
            moving.sections = sections & ((1u << count) - 1u);
            moving.stride = kStride;
            std::vector<double> rows(5 * kSteps * kStride);
            // One allocation holds the five coefficients one after another, each with a row of 16
            // lanes per sub-block.
            for (int q = 0; q < 5; ++q)
                moving.rows[q] = rows.data() + q * kSteps * kStride;
            for (int j = 0; j < 16; ++j)
                moving.band[j] = 15 - j;  // any lane of the rows
            for (int k = 0; k < kSteps; ++k)
                for (int j = 0; j < 16; ++j) {
                    double v[5];
                    bell(v);
                    for (int q = 0; q < 5; ++q)
                        rows[q * kSteps * kStride + k * kStride + moving.band[j]] = v[q];
                }
            // At the start: sub-block 0 of the moving sections, per channel sets for the others,
            // junk past the chain.
            std::vector<double> start(5 * kSkewLanes, 7.0);
            for (int j = 0; j < count; ++j)
                for (int ch = 0; ch < 2; ++ch) {
                    double v[5];
                    bell(v);
                    // Lanes 2j and 2j + 1 are the left and right channel of section j. A moving
                    // section has the same set in both, and it must equal the first row, which the
                    // reference uses for the first 16 samples.
                    for (int q = 0; q < 5; ++q)
                        start[q * kSkewLanes + 2 * j + ch] =
                            (moving.sections >> j) & 1u ? moving.rows[q][moving.band[j]] : v[q];
                }
            std::vector<double> buf(2 * 16 * kSteps);
            for (double& x : buf)
                x = u(rng) - 0.5;
            double s1[kSkewLanes], s2[kSkewLanes];
            for (int l = 0; l < kSkewLanes; ++l) {
                // States past the chain hold 3.0, which the reference never touches, so a kernel
                // writing there fails the final comparison.
                s1[l] = l < 2 * count ? 0.01 * (u(rng) - 0.5) : 3.0;
                s2[l] = l < 2 * count ? 0.01 * (u(rng) - 0.5) : 3.0;
            }
            // Reference: each sample through the sections in order, fused as the kernel is.
            std::vector<double> want = buf;
            double r1[kSkewLanes], r2[kSkewLanes];
            std::copy(s1, s1 + kSkewLanes, r1);
            std::copy(s2, s2 + kSkewLanes, r2);
            for (int i = 0; i < 16 * kSteps; ++i)
                for (int ch = 0; ch < 2; ++ch) {
                    double x = want[2 * i + ch];
                    for (int j = 0; j < count; ++j) {
                        double c[5];
                        // Moving sections switch rows every 16 samples: sample 37 uses sub-block
                        // 37 / 16 = 2.
                        for (int q = 0; q < 5; ++q)
                            c[q] = (moving.sections >> j) & 1u ? moving.rows[q][(i / 16) * kStride + moving.band[j]]
                                                               : start[q * kSkewLanes + 2 * j + ch];
                        double& t1 = r1[2 * j + ch];
                        double& t2 = r2[2 * j + ch];
                        const double y = Fused(c[0], x, t1);
                        // The nesting fixes where rounding happens, so regrouping the terms could
                        // change the last bit and break the exact match. It also needs the old t2,
                        // hence its place before the t2 update.
                        t1 = Fused(-c[3], y, Fused(c[1], x, t2));
                        t2 = Fused(-c[4], y, c[2] * x);
                        x = y;
                    }
                    want[2 * i + ch] = x;
                }
            std::vector<double> left(16 * kSteps), right(16 * kSteps);
            for (int i = 0; i < 16 * kSteps; ++i) {
                left[i] = buf[2 * i];
                right[i] = buf[2 * i + 1];
            }
            const double g = -0.75;
            // Works in place on the two channel buffers and on s1 and s2. The gain applies to the
            // output alone, so the reference multiplies after the chain and its states stay
            // unscaled.
            RunSkewedSections512({left.data(), right.data(), g}, 16 * kSteps, start.data(), s1, s2, count, moving);
            for (int i = 0; i < 16 * kSteps; ++i) {
                ASSERT_EQ(left[i], want[2 * i] * g) << "count " << count << " sample " << i;
                ASSERT_EQ(right[i], want[2 * i + 1] * g) << "count " << count << " sample " << i;
            }
            for (int l = 0; l < kSkewLanes; ++l) {
                ASSERT_EQ(s1[l], r1[l]) << l;
                ASSERT_EQ(s2[l], r2[l]) << l;
            }
        }
    }
}

}  // namespace
}  // namespace qelmar::eq
