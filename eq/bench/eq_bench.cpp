// Engine and processor throughput: stereo, 48 kHz, 512-sample blocks.
// The "rt" counter is seconds of audio per second of CPU time.
#include "eq/eq_processor_core.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

namespace qelmar::eq {
namespace {

constexpr double kFs = 48000.0;
constexpr int kBlock = 512;

std::vector<double> Noise(int n, unsigned seed, double amp)
{
    // A fixed seed gives the same samples on each run, so timings compare like with like. Callers
    // pass different seeds for left and right, so the channels are not copies of each other.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-amp, amp);
    std::vector<double> v(n);
    for (double& x : v)
        x = d(rng);
    return v;
}

void EightBells(EqProcessorCore& core, bool dynamics)
{
    // The shift spaces the bells an octave apart: 60, 120, 240 and so on up to 7,680 Hz. Threshold
    // and range are written for static bells too; only the switch differs.
    for (int b = 0; b < 8; ++b) {
        core.setParameter(EqBandOnId(b), 1.0);
        core.setParameter(EqBandTypeId(b), EqTypeToNormalized(kEqBell));
        core.setParameter(EqBandFreqId(b), EqKindToNormalized(kEqKindFreq, 60.0 * (1 << b)));
        core.setParameter(EqBandGainId(b), EqKindToNormalized(kEqKindGain, 6.0));
        core.setParameter(EqBandQId(b), EqKindToNormalized(kEqKindQ, 1.0));
        core.setParameter(EqDynOnId(b), dynamics ? 1.0 : 0.0);
        core.setParameter(EqDynThresholdId(b), EqKindToNormalized(kEqKindThreshold, -40.0));
        core.setParameter(EqDynRangeId(b), EqKindToNormalized(kEqKindRange, 9.0));
    }
}

// Runs the engine over a ring of input blocks, copying each into the work buffers first.
void RunEngine(benchmark::State& state, EqProcessorCore& core)
{
    // 64 blocks of 512 are 32,768 samples a channel, about 0.68 s of noise before the ring
    // repeats.
    const int blocks = 64;
    const std::vector<double> l = Noise(kBlock * blocks, 1, 0.3), r = Noise(kBlock * blocks, 2, 0.3);
    std::vector<double> wl(kBlock), wr(kBlock);
    double* ch[2] = {wl.data(), wr.data()};
    EqEngine& e = core.engine();
    int k = 0;
    // processBlock overwrites its buffers, so each step starts from fresh input. Without the
    // copies the output would be filtered again and again and the bells' boosts would pile up. The
    // copies are part of the measured time.
    auto step = [&] {
        std::copy(l.begin() + k * kBlock, l.begin() + (k + 1) * kBlock, wl.begin());
        std::copy(r.begin() + k * kBlock, r.begin() + (k + 1) * kBlock, wr.begin());
        e.processBlock(ch, 2, kBlock);
        k = (k + 1) % blocks;
    };
    // 200 blocks are 102,400 samples, about 2.1 s of audio, run before the timed loop starts.
    for (int i = 0; i < 200; ++i)  // settle the glides and envelopes
        step();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(wl.data());
        benchmark::DoNotOptimize(wr.data());
    }
    // kIsRate divides the value by the measured time. 1,000 iterations are 512,000 samples or
    // 10.67 s of audio; done in 0.1 s, they give an rt of about 107.
    state.counters["rt"] = benchmark::Counter(state.iterations() * kBlock / kFs, benchmark::Counter::kIsRate);
}

void BM_EngineDefaultBandsSettled(benchmark::State& state)
{
    EqProcessorCore core;
    core.setupProcessing(kFs, kBlock);
    core.setActive(true);
    RunEngine(state, core);
}

void BM_EngineEightDynamicBells(benchmark::State& state)
{
    EqProcessorCore core;
    core.setupProcessing(kFs, kBlock);
    core.setActive(true);
    EightBells(core, true);
    RunEngine(state, core);
}

// Eight static bells set after activation: the glides, then the settled run (the state a host
// is in right after a parameter change).
void BM_EngineEightStaticBellsAfterChange(benchmark::State& state)
{
    EqProcessorCore core;
    core.setupProcessing(kFs, kBlock);
    core.setActive(true);
    EightBells(core, false);
    RunEngine(state, core);
}

// The whole processor block: float32 in and out, levels, ring and, an editor being open, the
// analysis every 33 ms.
void RunProcessor(benchmark::State& state, bool dynamicBells)
{
    // Input and output are separate buffers here, so the noise ring stays intact and needs no copy
    // per step, unlike in RunEngine.
    EqProcessorCore core;
    core.setupProcessing(kFs, kBlock);
    core.setActive(true);
    core.setEditorOpen(true);
    if (dynamicBells)
        EightBells(core, true);
    const int blocks = 64;
    const std::vector<double> l = Noise(kBlock * blocks, 3, 0.3), r = Noise(kBlock * blocks, 4, 0.3);
    std::vector<float> fl(l.begin(), l.end()), fr(r.begin(), r.end());
    std::vector<float> ol(kBlock), orr(kBlock);
    float* out[2] = {ol.data(), orr.data()};
    int k = 0;
    int64_t sends = 0;
    auto step = [&] {
        const float* in[2] = {fl.data() + k * kBlock, fr.data() + k * kBlock};
        core.beginBlock();
        // The results are summed and handed to DoNotOptimize after the loop, so the compiler
        // cannot treat them as unused.
        sends += core.process(in, 2, out, 2, kBlock, true);
        k = (k + 1) % blocks;
    };
    for (int i = 0; i < 200; ++i)
        step();
    for (auto _ : state) {
        step();
        benchmark::DoNotOptimize(ol.data());
    }
    state.counters["rt"] = benchmark::Counter(state.iterations() * kBlock / kFs, benchmark::Counter::kIsRate);
    benchmark::DoNotOptimize(sends);
}

void BM_ProcessorWithAnalyzerDefaultBands(benchmark::State& state)
{
    RunProcessor(state, false);
}
void BM_ProcessorWithAnalyzerDynamicBells(benchmark::State& state)
{
    RunProcessor(state, true);
}

// The peers' case (scripts/bench_eq.sh): eight bells +6 dB, Q 1, at 60 .. 14,000 Hz, optionally
// dynamic (threshold -40 dB, range 9 dB), over uniform noise at -12 dBFS RMS in float32 blocks
// with no editor open, as the module runs there; settled, or each pass starting right after the
// parameter change.
void PeerBells(EqProcessorCore& core, bool dynamics, bool on)
{
    const double freqs[8] = {60, 150, 350, 800, 1800, 4000, 8000, 14000};
    for (int b = 0; b < 8; ++b) {
        // With on false the band's own settings go back to their defaults, which makes the next
        // call with on true a real change of parameters. Threshold and range get the same values
        // either way, so they do not move between the two calls.
        core.setParameter(EqBandOnId(b), on ? 1.0 : EqDefaultNormalized(EqBandOnId(b)));
        core.setParameter(EqBandTypeId(b), on ? EqTypeToNormalized(kEqBell) : EqDefaultNormalized(EqBandTypeId(b)));
        core.setParameter(EqBandFreqId(b),
                          on ? EqKindToNormalized(kEqKindFreq, freqs[b]) : EqDefaultNormalized(EqBandFreqId(b)));
        core.setParameter(EqBandGainId(b),
                          on ? EqKindToNormalized(kEqKindGain, 6.0) : EqDefaultNormalized(EqBandGainId(b)));
        core.setParameter(EqBandQId(b), on ? EqKindToNormalized(kEqKindQ, 1.0) : EqDefaultNormalized(EqBandQId(b)));
        core.setParameter(EqDynOnId(b), on && dynamics ? 1.0 : 0.0);
        core.setParameter(EqDynThresholdId(b), EqKindToNormalized(kEqKindThreshold, -40.0));
        core.setParameter(EqDynRangeId(b), EqKindToNormalized(kEqKindRange, 9.0));
    }
}

void RunPeerCase(benchmark::State& state, bool dynamics, bool afterChange)
{
    EqProcessorCore core;
    core.setupProcessing(kFs, kBlock);
    PeerBells(core, dynamics, true);
    core.setActive(true);
    // 10 * 48,000 / 512 is 937.5, cut to 937 whole blocks or 9.995 s. The rt counter multiplies by
    // this count, so it stays exact.
    const int blocks = static_cast<int>(10 * kFs / kBlock);  // 10 s, as the peers run
    // Uniform noise between -a and a has an RMS of a / sqrt(3), hence the factor: 10^(-12/20) is
    // 0.251, and the amplitude becomes 0.435.
    const double amp = std::pow(10.0, -12.0 / 20.0) * std::sqrt(3.0);
    const std::vector<double> l = Noise(kBlock * blocks, 6, amp), r = Noise(kBlock * blocks, 7, amp);
    std::vector<float> fl(l.begin(), l.end()), fr(r.begin(), r.end());
    std::vector<float> ol(kBlock), orr(kBlock);
    float* out[2] = {ol.data(), orr.data()};
    for (auto _ : state) {
        if (afterChange) {
            // The return to the defaults is kept out of the timing. The block processed between
            // the two PeerBells calls gives the defaults audio of their own; without it the second
            // call would overwrite them before any sample ran.
            state.PauseTiming();
            PeerBells(core, dynamics, false);
            const float* in[2] = {fl.data(), fr.data()};
            core.beginBlock();
            core.process(in, 2, out, 2, kBlock, true);
            PeerBells(core, dynamics, true);
            state.ResumeTiming();
        }
        for (int k = 0; k < blocks; ++k) {
            const float* in[2] = {fl.data() + k * kBlock, fr.data() + k * kBlock};
            core.beginBlock();
            core.process(in, 2, out, 2, kBlock, true);
        }
        benchmark::DoNotOptimize(ol.data());
    }
    // One iteration is a whole pass over the noise, so the audio per iteration is blocks * kBlock
    // samples, not one block as in the benches above.
    state.counters["rt"] = benchmark::Counter(state.iterations() * blocks * kBlock / kFs, benchmark::Counter::kIsRate);
}

void BM_PeerBells(benchmark::State& state)
{
    RunPeerCase(state, false, false);
}
void BM_PeerBellsAfterChange(benchmark::State& state)
{
    RunPeerCase(state, false, true);
}
void BM_PeerDynamicBells(benchmark::State& state)
{
    RunPeerCase(state, true, false);
}
void BM_PeerDynamicBellsAfterChange(benchmark::State& state)
{
    RunPeerCase(state, true, true);
}

// One analysis alone (window, 1,024-point FFT, 480 bands).
void BM_AnalyzerAnalysis(benchmark::State& state)
{
    EqAnalyzer a;
    a.reset(kFs);
    const std::vector<double> x = Noise(1024, 5, 0.5);
    // Fed once, outside the loop, so the timing covers analyze alone and each iteration works on
    // the same 1,024 samples.
    a.feed(x.data(), nullptr, 1024);
    MeterBlock block = InitialMeterBlock();
    for (auto _ : state) {
        a.analyze(kFs, block);
        benchmark::DoNotOptimize(block.spectrumDb);
    }
}

BENCHMARK(BM_EngineDefaultBandsSettled);
BENCHMARK(BM_EngineEightDynamicBells);
BENCHMARK(BM_EngineEightStaticBellsAfterChange);
BENCHMARK(BM_ProcessorWithAnalyzerDefaultBands);
BENCHMARK(BM_ProcessorWithAnalyzerDynamicBells);
BENCHMARK(BM_AnalyzerAnalysis);
// One iteration of the peer benches covers about 10 s of audio, so milliseconds are easier to read
// than the default nanoseconds.
BENCHMARK(BM_PeerBells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerBellsAfterChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerDynamicBells)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerDynamicBellsAfterChange)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qelmar::eq
