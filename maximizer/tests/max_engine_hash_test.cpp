// Bit-exact regression of the engine's output: a 64-bit FNV-1a hash of the output
// samples' bits for a table of settings. Any change of the results shows here, so
// speed work must keep every bit (the input uses integer arithmetic only, so it is
// the same on every platform; the engine's libm calls may differ between C runtimes).
#include "maximizer/max_engine.h"
#include "maximizer/max_params.h"
#include "maximizer/max_processor_core.h"
#include "maximizer/true_peak_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qelmar::maximizer {
namespace {

struct HashCase {
    const char* name;
    bool truePeak;
    double characterPct;
    double gainDb;
    double widthPct;
    double ceilingDb;
    double releaseMs;
    int channels;
    uint64_t hash;     // this platform's C runtime
    uint64_t hashWin;  // the Windows C runtime
};

uint64_t Fnv1a(uint64_t h, double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 8; ++i) {
        h ^= (bits >> (8 * i)) & 0xFF;
        h *= 0x100000001B3ULL;
    }
    return h;
}

// Loud programme from an integer generator: noise through a one-pole low-pass, a
// triangle wave and sparse clicks, with peaks above 0 dBFS.
std::vector<double> Programme(uint32_t seed, size_t n)
{
    std::vector<double> v(n);
    uint32_t s = seed * 2654435761u + 1;
    double lp = 0.0;
    for (size_t i = 0; i < n; ++i) {
        s = s * 1664525u + 1013904223u;
        const double noise = static_cast<double>(static_cast<int32_t>(s)) / 2147483648.0;
        lp += 0.05 * (noise - lp);
        const int phase = static_cast<int>((i * (3 + seed)) % 400);
        const double tri = (phase < 200 ? phase : 400 - phase) / 100.0 - 1.0;
        const double click = (i % 4801) == 0 ? 1.5 : 0.0;
        v[i] = 0.6 * tri + 1.5 * lp + 0.25 * noise + click;
    }
    return v;
}

// exactTanh: std::tanh per sample; kernels: the double ones unless given. That is the
// straightforward form the hashes were taken with.
MaxEngine Rendered(const HashCase& c, std::vector<double>* out, bool exactTanh, uint64_t* hash,
                   const TruePeakKernels* kernels = nullptr)
{
    constexpr double kFs = 48000.0;
    constexpr int32_t kBlock = 512;
    constexpr size_t kLength = 3 * 48000;
    MaxProcessorCore core;
    core.setup(kFs, kBlock);
    core.setParameter(kMaxTruePeak, c.truePeak ? 1.0 : 0.0);
    core.setParameter(kMaxCharacter, MaxPlainToNormalized(kMaxCharacter, c.characterPct));
    core.setParameter(kMaxGain, MaxPlainToNormalized(kMaxGain, c.gainDb));
    core.setParameter(kMaxWidth, MaxPlainToNormalized(kMaxWidth, c.widthPct));
    core.setParameter(kMaxCeiling, MaxPlainToNormalized(kMaxCeiling, c.ceilingDb));
    core.setParameter(kMaxRelease, MaxPlainToNormalized(kMaxRelease, c.releaseMs));
    core.rebuildIfDirty();
    MaxEngine engine = core.engine();
    engine.exactTanh = exactTanh;
    engine.limiter.kernels = engine.referenceLimiter.kernels = kernels ? kernels : &ExactTruePeakKernels();
    std::vector<double> x[2] = {Programme(1, kLength), Programme(2, kLength)};
    uint64_t h = 0xCBF29CE484222325ULL;
    for (size_t off = 0; off < kLength; off += kBlock) {
        double* p[2] = {x[0].data() + off, x[1].data() + off};
        const int32_t n = static_cast<int32_t>(std::min<size_t>(kBlock, kLength - off));
        engine.processBlock(p, c.channels, n);
        h = Fnv1a(h, engine.limiter.blockReductionDb);
        h = Fnv1a(h, engine.limiter.blockOutputPeak);
    }
    for (int ch = 0; ch < c.channels; ++ch)
        for (double v : x[ch])
            h = Fnv1a(h, v);
    *hash = Fnv1a(h, engine.autoGainDb);
    for (int ch = 0; ch < 2; ++ch)
        out[ch] = std::move(x[ch]);
    return engine;
}

uint64_t Render(const HashCase& c, const TruePeakKernels* kernels = nullptr)
{
    std::vector<double> out[2];
    uint64_t h = 0;
    Rendered(c, out, true, &h, kernels);
    return h;
}

TEST(MaxEngineHash, OutputBitsUnchanged)
{
    const HashCase cases[] = {
        {"tp char25 +6", true, 25, 6, 100, -1, 100, 2, 0x99975BAFEEA64D51ULL, 0x283AE07A3131B32CULL},
        {"tp char100 +12 wide", true, 100, 12, 200, -0.3, 10, 2, 0xEC94B2BF5191DEF4ULL, 0x4DB0C3E634F96EE0ULL},
        {"tp char0 +6", true, 0, 6, 100, -1, 100, 2, 0x1F1EE86D48C8B95BULL, 0x61A48BDF6F431476ULL},
        {"sample char25 +6", false, 25, 6, 100, -1, 100, 2, 0x7D2A55418207CE2FULL, 0x8631D5CFD87BF0A6ULL},
        {"sample char0 +24 narrow", false, 0, 24, 30, -6, 1000, 2, 0x4052E8F111CF3C60ULL, 0x5A5304317EFA079AULL},
        {"tp char60 +18 mono", true, 60, 18, 100, -2, 50, 1, 0x6672AF153F20FD9BULL, 0x9928856D921B0039ULL},
    };
    for (const HashCase& c : cases) {
        const uint64_t h = Render(c);
#ifdef _WIN32
        const uint64_t want = c.hashWin;
#else
        const uint64_t want = c.hash;
#endif
        char text[32];
        std::snprintf(text, sizeof text, "0x%016llXULL", static_cast<unsigned long long>(h));
        EXPECT_EQ(h, want) << c.name << ": " << text;
    }
    // The portable double kernels give the same bits as the ones picked for this CPU.
    EXPECT_EQ(Render(cases[0], &ExactBaselineTruePeakKernels()), Render(cases[0]));
}

// Every float kernel set this CPU supports (fused or not) against the double kernels over
// the same programme: every output sample within 1e-6.
TEST(MaxEngineHash, FloatKernelsStayWithinToleranceOfDoubleKernels)
{
    const HashCase cases[] = {
        {"tp char25 +6", true, 25, 6, 100, -1, 100, 2, 0, 0},
        {"tp char100 +12 wide", true, 100, 12, 200, -0.3, 10, 2, 0, 0},
    };
    const TruePeakKernels* all[8];
    const int kernelCount = SupportedTruePeakKernels(all, 8);
    for (const HashCase& c : cases) {
        std::vector<double> exact[2];
        uint64_t h = 0;
        Rendered(c, exact, true, &h);
        for (int ki = 0; ki < kernelCount; ++ki) {
            if (all[ki]->exact)
                continue;
            std::vector<double> got[2];
            Rendered(c, got, true, &h, all[ki]);
            double worst = 0.0;
            for (int ch = 0; ch < c.channels; ++ch)
                for (size_t i = 0; i < exact[ch].size(); ++i)
                    worst = std::max(worst, std::fabs(got[ch][i] - exact[ch][i]));
            std::printf("%s %s: %.3g\n", c.name, all[ki]->name, worst);
            EXPECT_LE(worst, 1e-6) << c.name << " " << all[ki]->name;
        }
    }
}

// The engine's own tanh (within 4 ulp of std::tanh) against std::tanh over the same
// programme: every output sample within 1e-9 and the auto gain within 1e-9 dB.
TEST(MaxEngineHash, FastTanhStaysWithinToleranceOfStdTanh)
{
    const HashCase cases[] = {
        {"tp char25 +6", true, 25, 6, 100, -1, 100, 2, 0, 0},
        {"tp char100 +12 wide", true, 100, 12, 200, -0.3, 10, 2, 0, 0},
        {"tp char60 +18 mono", true, 60, 18, 100, -2, 50, 1, 0, 0},
        {"sample char80 +3", false, 80, 3, 100, -1, 100, 2, 0, 0},
    };
    for (const HashCase& c : cases) {
        std::vector<double> fast[2], exact[2];
        uint64_t hf = 0, he = 0;
        const MaxEngine ef = Rendered(c, fast, false, &hf);
        const MaxEngine ee = Rendered(c, exact, true, &he);
        double worst = 0.0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (size_t i = 0; i < fast[ch].size(); ++i)
                worst = std::max(worst, std::fabs(fast[ch][i] - exact[ch][i]));
        EXPECT_LE(worst, 1e-9) << c.name;
        EXPECT_NEAR(ef.autoGainDb, ee.autoGainDb, 1e-9) << c.name;
        EXPECT_NE(ee.autoGainDb, 0.0) << c.name;  // the loudness match did move
    }
}

// The engine as it runs (FastTanh, the detector's sums in float) against the reference
// form: every output sample within 1e-5 and the auto gain within 1e-4 dB.
TEST(MaxEngineHash, FloatDetectorStaysWithinToleranceOfReference)
{
    const HashCase cases[] = {
        {"tp char25 +6", true, 25, 6, 100, -1, 100, 2, 0, 0},
        {"tp char25 +12", true, 25, 12, 100, -1, 100, 2, 0, 0},
        {"tp char0 +12", true, 0, 12, 100, -1, 100, 2, 0, 0},
        {"tp char100 +12 wide", true, 100, 12, 200, -0.3, 10, 2, 0, 0},
        {"tp char60 +18 mono", true, 60, 18, 100, -2, 50, 1, 0, 0},
    };
    for (const HashCase& c : cases) {
        std::vector<double> fast[2], exact[2];
        uint64_t hf = 0, he = 0;
        const MaxEngine ef = Rendered(c, fast, false, &hf, &SelectedTruePeakKernels());
        const MaxEngine ee = Rendered(c, exact, true, &he);
        double worst = 0.0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (size_t i = 0; i < fast[ch].size(); ++i)
                worst = std::max(worst, std::fabs(fast[ch][i] - exact[ch][i]));
        std::printf("%s: largest difference %.3g, auto gain %.3g dB\n", c.name, worst,
                    std::fabs(ef.autoGainDb - ee.autoGainDb));
        EXPECT_LE(worst, 1e-5) << c.name;
        EXPECT_NEAR(ef.autoGainDb, ee.autoGainDb, 1e-4) << c.name;
        EXPECT_NE(hf, he) << c.name;  // the float sums are in use
    }
}

}  // namespace
}  // namespace qelmar::maximizer
