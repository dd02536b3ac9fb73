// Real-time factors of the maximizer engine: stereo, 48 kHz, 512-sample blocks.
// "rtf" = seconds of audio per second of CPU.
#include "max_engine.h"
#include "max_params.h"
#include "max_processor_core.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace qelmar;

constexpr double kFs = 48000.0;
constexpr int32_t kBlock = 512;
constexpr size_t kLength = 1 << 17;

// Music-like programme: low tones, mid tones and noise, peaks near 0 dBFS.
std::vector<double> Programme(uint32_t seed)
{
    const double pi = std::acos(-1.0);
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(kLength);
    for (size_t i = 0; i < kLength; ++i) {
        const double t = i / kFs;
        const double env = 0.6 + 0.4 * std::sin(2 * pi * 2 * t);
        v[i] = env * (0.4 * std::sin(2 * pi * (80 + seed) * t) + 0.25 * std::sin(2 * pi * 1250 * t + seed) +
                      0.15 * u(rng));
    }
    return v;
}

void SetRtf(benchmark::State& state)
{
    state.counters["rtf"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kFs, benchmark::Counter::kIsRate);
}

// args: true peak (0/1), character in %, gain in dB.
void BM_Engine(benchmark::State& state)
{
    MaxProcessorCore core;
    core.setup(kFs, kBlock);
    core.setParameter(kMaxTruePeak, state.range(0) ? 1.0 : 0.0);
    core.setParameter(kMaxCharacter, MaxPlainToNormalized(kMaxCharacter, static_cast<double>(state.range(1))));
    core.setParameter(kMaxGain, MaxPlainToNormalized(kMaxGain, static_cast<double>(state.range(2))));
    MaxEngine engine = core.engine();  // the derived settings, driven directly
    const std::vector<double> src[2] = {Programme(1), Programme(2)};
    std::vector<double> work[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
    size_t pos = 0;
    for (auto _ : state) {
        if (pos + kBlock > kLength)
            pos = 0;
        for (int c = 0; c < 2; ++c)
            std::copy(src[c].begin() + pos, src[c].begin() + pos + kBlock, work[c].begin());
        double* p[2] = {work[0].data(), work[1].data()};
        engine.processBlock(p, 2, kBlock);
        benchmark::DoNotOptimize(work[0].data());
        pos += kBlock;
    }
    SetRtf(state);
}

// The whole processor core with float32 buses, as the plug-in runs it.
void BM_ProcessorFloat(benchmark::State& state)
{
    MaxProcessorCore core;
    core.setup(kFs, kBlock);
    core.setParameter(kMaxGain, MaxPlainToNormalized(kMaxGain, 6.0));
    const std::vector<double> src[2] = {Programme(1), Programme(2)};
    std::vector<float> in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].assign(src[c].begin(), src[c].end());
        out[c].assign(kBlock, 0.0f);
    }
    size_t pos = 0;
    for (auto _ : state) {
        if (pos + kBlock > kLength)
            pos = 0;
        const float* ip[2] = {in[0].data() + pos, in[1].data() + pos};
        float* op[2] = {out[0].data(), out[1].data()};
        MaxBuses<float> b;
        b.hasInput = b.hasOutput = true;
        b.in = ip;
        b.inChannels = 2;
        b.out = op;
        b.outChannels = 2;
        core.beginBlock();
        benchmark::DoNotOptimize(core.process(b, kBlock));
        pos += kBlock;
    }
    SetRtf(state);
}

}  // namespace

BENCHMARK(BM_Engine)
    ->ArgNames({"tp", "char", "gain"})
    ->Args({1, 25, 0})
    ->Args({1, 25, 6})
    ->Args({1, 25, 12})
    ->Args({1, 100, 12})
    ->Args({0, 25, 6})
    ->Args({0, 0, 6})
    ->Args({1, 0, 6});
BENCHMARK(BM_ProcessorFloat);
