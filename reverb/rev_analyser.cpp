/*
 * Designs the 128 band-pass sections, runs them over the input and turns their envelopes into
 * display values. design has to come before process, as it sets the coefficients and envelope
 * rates; reset clears the running state but keeps those. The kernel is picked once, when the
 * module loads.
 */
#include "reverb/rev_analyser.h"
#include "reverb/rev_analyser_bands.h"
#include "framework/cpu_features.h"
#include "framework/dsp_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace qelmar::reverb {

namespace {

using Kernel = void (*)(RevAnalyser::LowBands&, RevAnalyser::HighBands&, const double*, int);

// Groups of 4 vectors of 8 lanes make 32 bands, so the low part takes one pass over the input and
// the high part three.
void RunBands(RevAnalyser::LowBands& low, RevAnalyser::HighBands& high, const double* in, int n)
{
    RunPart<true, F8, F8i, 8, 4>(low, in, n);
    RunPart<false, F8, F8i, 8, 4>(high, in, n);
}

#if defined(__x86_64__) || defined(__i386__)
// The body repeats RunBands so that the inlined kernel is built with AVX instructions.
__attribute__((target("avx"))) void RunBandsAvx(RevAnalyser::LowBands& low, RevAnalyser::HighBands& high,
                                                const double* in, int n)
{
    RunPart<true, F8, F8i, 8, 4>(low, in, n);
    RunPart<false, F8, F8i, 8, 4>(high, in, n);
}

Kernel KernelFor(int variant)
{
    // An unsupported level falls to the next one down: variant 3 on a processor with just AVX2
    // gets the AVX2 kernel.
    if (variant >= 3 && CpuHas(CpuLevel::kAvx512))
        return RunRevAnalyserBandsAvx512;
    if (variant >= 2 && CpuHas(CpuLevel::kAvx2))
        return RunRevAnalyserBandsAvx2;
    if (variant >= 1 && CpuHas(CpuLevel::kAvx))
        return RunBandsAvx;
    return RunBands;
}
#else
Kernel KernelFor(int)
{
    return RunBands;
}
#endif

const Kernel kKernel = KernelFor(3);

}  // namespace

void RevAnalyser::design(double sr)
{
    for (int i = 0; i < kBands; ++i) {
        // Bands run from 30 Hz to 18 kHz; the cap matters at low rates, such as 14.4 kHz at 32
        // kHz.
        const double f = std::fmin(30.0 * std::pow(600.0, i / 127.0), 0.45 * sr);
        const double w = kTwoPi * f / sr;
        const double alpha = std::sin(w) / 32.0;
        b0_[i] = alpha / (1.0 + alpha);
        a1_[i] = -2.0 * std::cos(w) / (1.0 + alpha);
        a2_[i] = (1.0 - alpha) / (1.0 + alpha);
        const double s = std::sin(0.5 * w);  // 1 - cos(w) = 2 s^2
        if (i < kLowBands) {
            // Computes a1 + 2 directly, since adding 2 to a value near -2 would cancel its leading
            // digits.
            low_.a1[i] = static_cast<float>(2.0 * (alpha + 2.0 * s * s) / (1.0 + alpha));
            low_.a2[i] = static_cast<float>(2.0 * alpha / (1.0 + alpha));
        } else {
            high_.a1[i - kLowBands] = static_cast<float>(a1_[i]);
            high_.a2[i - kLowBands] = static_cast<float>(a2_[i]);
        }
    }
    release_ = std::exp(-1.0 / (0.06 * sr));
    low_.rel = high_.rel = static_cast<float>(release_);
    low_.att = high_.att = static_cast<float>(1.0 - release_);
}

void RevAnalyser::reset()
{
    for (int i = 0; i < kLowBands; ++i)
        low_.u[i] = low_.w[i] = low_.env[i] = 0.0f;
    for (int i = 0; i < kBands - kLowBands; ++i)
        high_.u[i] = high_.w[i] = high_.env[i] = 0.0f;
}

void RevAnalyser::process(const double* in, int n)
{
    kKernel(low_, high_, in, n);
}

void RevAnalyser::processPortable(const double* in, int n)
{
    RunBands(low_, high_, in, n);
}

void RevAnalyser::processVariant(int variant, const double* in, int n)
{
    KernelFor(variant)(low_, high_, in, n);
}

void RevAnalyser::spectrum(float* out) const
{
    for (int b = 0; b < kBands; ++b) {
        // The 1e-12 keeps the logarithm finite in silence. An envelope of 1 gives 60/66, about
        // 0.91, and -60 dB gives 0.
        const double v = (20.0 * std::log10(envelope(b) + 1e-12) + 60.0) / 66.0;
        out[b] = static_cast<float>(v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0);
    }
}

}  // namespace qelmar::reverb
