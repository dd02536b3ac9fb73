// Real-time factors of the compressor: stereo, 48 kHz, 512-sample blocks, noise at -12 dBFS RMS.
#include "compressor/comp_engine.h"
#include "compressor/comp_params.h"
#include "compressor/comp_processor_core.h"
#include "framework/dsp_math.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace qelmar;
using namespace qelmar::compressor;

constexpr double kFs = 48000.0;
constexpr int32_t kBlock = 512;
// 131072 samples are 256 blocks, about 2.7 s at 48 kHz. The length must stay above kBlock, or the
// modulo in the loops below would divide by zero.
constexpr size_t kNoiseLength = 1 << 17;

// A fixed seed repeats the same sequence in each run, so runs time the same signal, and a seed of
// its own keeps each channel different. The mean is 0, so the standard deviation is also the RMS
// level.
std::vector<double> Noise(uint32_t seed)
{
    std::mt19937 rng(seed);
    std::normal_distribution<double> dist(0.0, DbToGain(-12.0));
    std::vector<double> v(kNoiseLength);
    for (double& x : v)
        x = dist(rng);
    return v;
}

// The enumerator's integer travels through Arg() and comes back from state.range(0), so it is also
// the number in the benchmark's name: reordering the list renames results.
enum Setting { kDefaults, kComparison, kSidechainFilter, kUnlinked };

// Every entry gets its default first, so n may arrive uninitialized and a setting changes only the
// parameters it names.
void Configure(double* n, Setting s)
{
    for (int i = 0; i < kCompParamCount; ++i)
        n[i] = CompDefaultNormalized(i);
    if (s == kComparison) {  // -30 dB threshold, 4:1
        n[kCompThreshold] = CompPlainToNormalized(kCompThreshold, -30.0);
        n[kCompRatio] = CompPlainToNormalized(kCompRatio, 4.0);
    } else if (s == kSidechainFilter) {
        n[kCompExtSidechain] = 1.0;
        n[kCompScHpf] = CompPlainToNormalized(kCompScHpf, 150.0);
    } else if (s == kUnlinked) {  // each channel its own level: two logarithms per frame
        n[kCompStereoLink] = 0.0;
    }
}

void SetRtf(benchmark::State& state)
{
    // One iteration is 512 / 48000 s, about 10.7 ms of audio. kIsRate divides the sum by the
    // measured time, so an iteration of 10.7 us reads as rtf 1000.
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kFs, benchmark::Counter::kIsRate);
}

// CompEngine::processBlock alone; the block copy into the work buffers is included.
void BM_Engine(benchmark::State& state)
{
    const Setting setting = static_cast<Setting>(state.range(0));
    double n[kCompParamCount];
    Configure(n, setting);
    CompEngine engine;
    // Must precede CompUpdateEngine, which derives the smoothing and filter coefficients from the
    // rate.
    engine.sampleRate = kFs;
    CompUpdateEngine(engine, n);
    const std::vector<double> l = Noise(1), r = Noise(2), scl = Noise(3), scr = Noise(4);
    std::vector<double> w0(kBlock), w1(kBlock);
    double* main[2] = {w0.data(), w1.data()};
    size_t at = 0;
    for (auto _ : state) {
        // processBlock works in place, so without a fresh copy each pass would compress its own
        // output again.
        std::copy(l.begin() + at, l.begin() + at + kBlock, w0.begin());
        std::copy(r.begin() + at, r.begin() + at + kBlock, w1.begin());
        const double* det[2] = {main[0], main[1]};
        if (setting == kSidechainFilter) {
            det[0] = scl.data() + at;
            det[1] = scr.data() + at;
        }
        engine.processBlock(main, det, 2, kBlock);
        benchmark::DoNotOptimize(w0.data());
        benchmark::DoNotOptimize(w1.data());
        // Wraps at 130560, so at stays a multiple of 512 and its largest value, 130048, still
        // leaves a full block to read.
        at = (at + kBlock) % (kNoiseLength - kBlock);
    }
    SetRtf(state);
}
BENCHMARK(BM_Engine)->ArgName("setting")->Arg(kDefaults)->Arg(kComparison)->Arg(kSidechainFilter)->Arg(kUnlinked);

// The same with the portable kernel that processors without AVX2 run.
void BM_EnginePortable(benchmark::State& state)
{
    // The kernel choice is global; it is put back afterwards so that benchmarks run later keep the
    // kernel they would have had.
    const CompKernelKind active = CompActiveKernel();
    CompSelectKernel(CompKernelKind::Portable);
    BM_Engine(state);
    CompSelectKernel(active);
}
BENCHMARK(BM_EnginePortable)->ArgName("setting")->Arg(kDefaults)->Arg(kSidechainFilter);

// The whole processor core on 32-bit buses: copies, detector choice, meters, cadence.
void BM_ProcessorFloat(benchmark::State& state)
{
    const Setting setting = static_cast<Setting>(state.range(0));
    double n[kCompParamCount];
    Configure(n, setting);
    CompProcessorCore proc;
    proc.setup(kFs, kBlock);
    for (uint32_t id = 0; id < kCompWritableCount; ++id)
        proc.setParameter(id, n[id]);
    std::vector<float> buf[4];
    // The noise is converted to float before the timed loop. Output goes to separate buffers, so
    // the inputs survive and need no copy per pass.
    const std::vector<double> src[4] = {Noise(1), Noise(2), Noise(3), Noise(4)};
    for (int k = 0; k < 4; ++k)
        buf[k].assign(src[k].begin(), src[k].end());
    std::vector<float> out0(kBlock), out1(kBlock);
    float* out[2] = {out0.data(), out1.data()};
    size_t at = 0;
    for (auto _ : state) {
        const float* in[2] = {buf[0].data() + at, buf[1].data() + at};
        const float* sc[2] = {buf[2].data() + at, buf[3].data() + at};
        CompBuses<float> b{in, 2, out, 2, sc, 2};
        proc.beginBlock();
        benchmark::DoNotOptimize(proc.process(b, kBlock, true));
        benchmark::DoNotOptimize(out0.data());
        at = (at + kBlock) % (kNoiseLength - kBlock);
    }
    SetRtf(state);
}
BENCHMARK(BM_ProcessorFloat)
    ->ArgName("setting")
    ->Arg(kDefaults)
    ->Arg(kComparison)
    ->Arg(kSidechainFilter)
    ->Arg(kUnlinked);

}  // namespace
