// Real-time factors of the maximizer engine: stereo, 48 kHz, 512-sample blocks.
// "rtf" = seconds of audio per second of CPU.
#include "framework/dsp_math.h"
#include "maximizer/max_engine.h"
#include "maximizer/max_params.h"
#include "maximizer/max_processor_core.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using namespace qelmar;
using namespace qelmar::maximizer;

constexpr double kFs = 48000.0;
constexpr int32_t kBlock = 512;
// 131072 samples, about 2.7 s, or exactly 256 blocks of kBlock, so the wrap in the loops drops no
// partial block.
constexpr size_t kLength = 1 << 17;

// Music-like programme: low tones, mid tones and noise, peaks near 0 dBFS.
std::vector<double> Programme(uint32_t seed)
{
    const double pi = kPi;
    // A fixed seed repeats the same noise on each run, which keeps timings comparable. The seed
    // also shifts the low tone (81 Hz for seed 1) and the phase of the 1250 Hz tone, so the two
    // channels differ.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::vector<double> v(kLength);
    for (size_t i = 0; i < kLength; ++i) {
        const double t = i / kFs;
        // Swings between 0.2 and 1.0 twice a second, so the level keeps moving. The parts below
        // add up to at most 0.4 + 0.25 + 0.15 = 0.8.
        const double env = 0.6 + 0.4 * std::sin(2 * pi * 2 * t);
        v[i] = env *
               (0.4 * std::sin(2 * pi * (80 + seed) * t) + 0.25 * std::sin(2 * pi * 1250 * t + seed) + 0.15 * u(rng));
    }
    return v;
}

// kIsRate divides the audio seconds by the measured time. One iteration is 512 / 48000 = 10.67 ms
// of audio, so a block that takes 0.1 ms gives an rtf of about 107.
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
    // Needed before the copy below: the parameters set above must have reached the engine when it
    // is copied.
    core.rebuildIfDirty();
    MaxEngine engine = core.engine();  // the derived settings, driven directly
    const std::vector<double> src[2] = {Programme(1), Programme(2)};
    std::vector<double> work[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
    size_t pos = 0;
    for (auto _ : state) {
        if (pos + kBlock > kLength)
            pos = 0;
        // processBlock works in place, so each iteration needs fresh input; this copy is part of
        // the measured time.
        for (int c = 0; c < 2; ++c)
            std::copy(src[c].begin() + pos, src[c].begin() + pos + kBlock, work[c].begin());
        double* p[2] = {work[0].data(), work[1].data()};
        engine.processBlock(p, 2, kBlock);
        // Keeps the compiler from dropping work whose output is never read.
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
        // Converts the programme to float once, outside the timed loop.
        in[c].assign(src[c].begin(), src[c].end());
        out[c].assign(kBlock, 0.0f);
    }
    size_t pos = 0;
    for (auto _ : state) {
        if (pos + kBlock > kLength)
            pos = 0;
        const float* ip[2] = {in[0].data() + pos, in[1].data() + pos};
        // Output goes to separate buffers, so the input stays intact and needs no copy per
        // iteration.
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

// Uniform white noise of -12 dBFS RMS (-7.2 dBFS peak), 10 s at 48 kHz, channel 0 or 1: the
// signal of the peer comparison (scripts/bench_max.sh).
std::vector<float> PeerSignal(int channel)
{
    // 480000 samples per channel.
    std::vector<float> out(static_cast<size_t>(10 * kFs));
    // Uniform noise between -p and p has an RMS of p / sqrt(3), so the wanted RMS is multiplied by
    // sqrt(3): 0.2512 * 1.732 = 0.435.
    const double peak = std::pow(10.0, -12.0 / 20.0) * std::sqrt(3.0);
    // Each channel starts from its own state, which gives two different but repeatable sequences.
    uint64_t s = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(channel + 1);
    for (float& v : out) {
        // A linear congruential step; unsigned overflow wraps modulo 2^64, as the generator needs.
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // The top 53 bits divided by 2^53 give a value in [0, 1) that a double holds exactly; it
        // is then stretched to [-1, 1) and scaled.
        v = static_cast<float>(peak * (2.0 * (static_cast<double>(s >> 11) / 9007199254740992.0) - 1.0));
    }
    return out;
}

// The peers' settings: +12 dB, ceiling -1 dB, true peak on, character in % (arg 0). Settled:
// the values set, then re-activated; afterChange (arg 1): the blocks right after the change
// from the defaults.
void BM_PeerSettings(benchmark::State& state)
{
    MaxProcessorCore core;
    core.setup(kFs, kBlock);
    // Sets the same four parameters either to their defaults or to the measured settings, so the
    // two cases differ in nothing else.
    const auto apply = [&](bool defaults) {
        core.beginBlock();
        core.setParameter(kMaxGain, defaults ? MaxDefaultNormalized(kMaxGain) : MaxPlainToNormalized(kMaxGain, 12.0));
        core.setParameter(kMaxCeiling,
                          defaults ? MaxDefaultNormalized(kMaxCeiling) : MaxPlainToNormalized(kMaxCeiling, -1.0));
        core.setParameter(kMaxTruePeak, defaults ? MaxDefaultNormalized(kMaxTruePeak) : 1.0);
        core.setParameter(kMaxCharacter, defaults ? MaxDefaultNormalized(kMaxCharacter)
                                                  : MaxPlainToNormalized(kMaxCharacter, double(state.range(0))));
    };
    const std::vector<float> src[2] = {PeerSignal(0), PeerSignal(1)};
    // Whole blocks: 480000 / 512 gives 937, and the last 256 samples stay unused.
    const size_t blocks = src[0].size() / kBlock;
    std::vector<float> out[2] = {std::vector<float>(kBlock), std::vector<float>(kBlock)};
    const auto run = [&](size_t b) {
        const float* ip[2] = {src[0].data() + b * kBlock, src[1].data() + b * kBlock};
        float* op[2] = {out[0].data(), out[1].data()};
        MaxBuses<float> buses;
        buses.hasInput = buses.hasOutput = true;
        buses.in = ip;
        buses.inChannels = 2;
        buses.out = op;
        buses.outChannels = 2;
        benchmark::DoNotOptimize(core.process(buses, kBlock));
    };
    core.activate();
    // One block at the defaults runs first, so the new values arrive as a change in a running
    // processor.
    if (state.range(1)) {
        apply(true);
        run(0);
    }
    apply(false);
    // The settled case runs one block with the new values and activates again before timing
    // starts.
    if (!state.range(1)) {
        run(0);
        core.activate();
    }
    // Block 0 has been played on both paths, so the timed loop carries on from block 1 and later
    // wraps round to 0.
    size_t b = 1;
    for (auto _ : state) {
        core.beginBlock();
        run(b);
        b = (b + 1) % blocks;
    }
    SetRtf(state);
}

}  // namespace

BENCHMARK(BM_PeerSettings)
    ->ArgNames({"char", "after_change"})
    ->Args({25, 0})
    ->Args({25, 1})
    ->Args({0, 0})
    ->Args({0, 1});
// Rows with character 0 measure the engine without saturation and loudness matching, which it
// skips at that setting.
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
