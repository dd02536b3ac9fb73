/*
 * Turns normalized parameters into engine settings and coefficients, and renders blocks through a
 * kernel picked at run time. CompUpdateEngine has to run again after a change of sample rate,
 * because the coefficients depend on it. processBlock packs settings and state into
 * CompKernelArgs, calls the kernel held in gKernel, then checks the state and writes it back to
 * the engine. gKernel is shared by all engines, so CompSelectKernel switches them together.
 */
#include "compressor/comp_engine.h"

#include "framework/cpu_features.h"
#include "framework/dsp_math.h"

#include <algorithm>
#include <cmath>

// Names the namespace that receives RenderKernel, so it must stand before the include; without it
// the header yields only the argument struct and the pointer type.
#define QELMAR_COMP_KERNEL_NS portable
#include "compressor/comp_engine_kernel.h"

#include <atomic>
#include <initializer_list>

namespace qelmar::compressor {

#if QELMAR_COMP_AVX2
namespace avx2 {
void RenderKernel(CompKernelArgs& a);
}
namespace avx512 {
void RenderKernel(CompKernelArgs& a);
}
#endif

namespace {

constexpr double kLnPerDb = 0.11512925464970229;  // ln 10 / 20

// Null means that the kind is not built in or that the processor lacks the instructions, so a
// result must be tested before it is stored or called.
CompKernel Kernel(CompKernelKind kind)
{
#if QELMAR_COMP_AVX2
    if (kind == CompKernelKind::Avx2)
        return CpuHas(CpuLevel::kAvx2) ? avx2::RenderKernel : nullptr;
    if (kind == CompKernelKind::Avx512)
        return CpuHas(CpuLevel::kAvx512) ? avx512::RenderKernel : nullptr;
#endif
    return kind == CompKernelKind::Portable ? portable::RenderKernel : nullptr;
}

CompKernel Fastest()
{
    for (CompKernelKind kind : {CompKernelKind::Avx512, CompKernelKind::Avx2})
        if (const CompKernel k = Kernel(kind))
            return k;
    return portable::RenderKernel;
}

// Constant-initialized, then raised to the fastest kernel when the module loads.
std::atomic<CompKernel> gKernel{portable::RenderKernel};
// The variable exists for the side effect of its initializer. Relaxed order suffices, as the
// pointer leads to code and publishes no other data.
[[maybe_unused]] const bool gKernelChosen = (gKernel.store(Fastest(), std::memory_order_relaxed), true);

double OnePole(double ms, double fs)
{
    // The weight kept per sample: 10 ms at 48 kHz is 480 samples, so exp(-1/480) = 0.9979. The
    // 0.01 ms floor avoids a division by zero.
    return std::exp(-1.0 / (std::max(0.01, ms) * 0.001 * fs));
}

}  // namespace

double CompSafeSampleRate(double sampleRate)
{
    return (std::isfinite(sampleRate) && sampleRate > 0.0) ? sampleRate : 48000.0;
}

void CompEngine::reset()
{
    for (SidechainHpf& f : hpf)
        f.z1 = f.z2 = 0.0;
    gainDb[0] = gainDb[1] = 0.0;
    blockReductionDb = 0.0;
}

void CompUpdateEngine(CompEngine& engine, const double* n)
{
    engine.sampleRate = CompSafeSampleRate(engine.sampleRate);
    const double fs = engine.sampleRate;
    auto plain = [n](CompParamId id) { return RowToPlain(kCompParams[id], n[id]); };
    engine.thresholdDb = plain(kCompThreshold);
    engine.ratio = plain(kCompRatio);
    engine.attackMs = plain(kCompAttack);
    engine.releaseMs = plain(kCompRelease);
    engine.kneeDb = plain(kCompKnee);
    engine.makeupDb = plain(kCompMakeup);
    engine.mix = plain(kCompMix) / 100.0;
    engine.scHpfHz = plain(kCompScHpf);
    // A plain value of 100 gives exactly 1.0, which the kernel tests by equality to take its
    // linked path.
    engine.link = plain(kCompStereoLink) / 100.0;

    engine.attackCoef = OnePole(engine.attackMs, fs);
    engine.releaseCoef = OnePole(engine.releaseMs, fs);

    // Staying below half the sample rate keeps sin(w), and so alpha, positive. The upper limit is
    // applied last and wins at very low rates.
    const double fc = std::min(0.49 * fs, std::max(10.0, engine.scHpfHz));
    const double w = kTwoPi * fc / fs;
    const double c = std::cos(w);
    const double alpha = std::sin(w) / 1.4142;
    const double a0 = 1.0 + alpha;
    for (SidechainHpf& f : engine.hpf) {
        // b0 + b1 + b2 is 0, so a constant offset never reaches the level detection.
        f.b0 = 0.5 * (1.0 + c) / a0;
        f.b1 = -(1.0 + c) / a0;
        f.b2 = f.b0;
        f.a1 = -2.0 * c / a0;
        f.a2 = (1.0 - alpha) / a0;
    }
}

bool CompSelectKernel(CompKernelKind kind)
{
    const CompKernel k = Kernel(kind);
    if (!k)
        return false;
    gKernel.store(k, std::memory_order_relaxed);
    return true;
}

CompKernelKind CompActiveKernel()
{
    // gKernel is never null, so an unavailable kind, for which Kernel returns null, cannot match.
    const CompKernel k = gKernel.load(std::memory_order_relaxed);
    for (CompKernelKind kind : {CompKernelKind::Avx512, CompKernelKind::Avx2})
        if (k == Kernel(kind))
            return kind;
    return CompKernelKind::Portable;
}

void CompEngine::processBlock(double* const* main, const double* const* detector, int32_t channels, int32_t count)
{
    blockReductionDb = 0.0;
    if (channels <= 0 || count <= 0)
        return;
    SidechainHpf f0 = hpf[0], f1 = hpf[1];
    double g[2] = {gainDb[0], gainDb[1]};
    CompKernelArgs k;
    k.t = thresholdDb;
    k.w = kneeDb;
    k.r = ratio;
    k.lk = link;
    k.ac = attackCoef;
    k.rc = releaseCoef;
    // Only the gain write is skipped: detector, smoothing and reduction still run, so the state
    // stays current during bypass.
    k.write = !bypassed && mix != 0.0;  // mix 0 leaves the input as it is
    k.dry = 1.0 - mix;
    k.wet = mix * std::exp(makeupDb * kLnPerDb);  // make-up reaches only the wet share
    k.f0 = &f0;
    k.f1 = &f1;
    k.g = g;
    k.reduction = 0.0;
    k.channels = channels >= 2 ? 2 : 1;
    k.count = count;
    k.out0 = main[0];
    k.out1 = k.channels == 2 ? main[1] : nullptr;
    k.d0 = detector[0];
    k.d1 = k.channels == 2 ? detector[1] : nullptr;
    // Loaded once per call, so a switch of kernel takes effect at the next block.
    gKernel.load(std::memory_order_relaxed)(k);
    const double reduction = k.reduction;

    // A non-finite input sample must not silence the detector for good.
    for (SidechainHpf* f : {&f0, &f1})
        if (!std::isfinite(f->z1) || !std::isfinite(f->z2))
            f->z1 = f->z2 = 0.0;
    for (double& gj : g)
        if (!std::isfinite(gj))
            gj = 0.0;
    hpf[0] = f0;
    hpf[1] = f1;
    gainDb[0] = g[0];
    gainDb[1] = g[1];
    blockReductionDb = reduction;
}

}  // namespace qelmar::compressor
