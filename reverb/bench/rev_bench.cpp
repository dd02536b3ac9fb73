// Reverb engine and processor throughput; "x_realtime" is seconds of audio per CPU second.
#include "rev_processor_core.h"
#include "reverb_engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qelmar {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

std::vector<double> Values(bool everythingOn)
{
    std::vector<double> v(kRevParamCount);
    RevDefaultNormalizedValues(v.data());
    if (everythingOn) {
        v[kRevAutoGateOn] = 1.0;
        v[kRevDucking] = RevPlainToNormalized(kRevDucking, 30.0);
        const double gains[6] = {0.7, 0.3, 0.6, 0.45, 0.8, 0.2};
        for (int b = 0; b < kRevBandCount; ++b) {
            v[kRevDecayEqFirst + 5 * b + kRevBandOn] = 1.0;
            v[kRevDecayEqFirst + 5 * b + kRevBandGain] = gains[b];
            v[kRevPostEqFirst + 5 * b + kRevBandOn] = 1.0;
            v[kRevPostEqFirst + 5 * b + kRevBandGain] = gains[5 - b];
        }
        v[kRevPostEqFirst + kRevBandType] = 1.0 / 3;             // low shelf
        v[kRevPostEqFirst + 5 * 5 + kRevBandType] = 2.0 / 3;     // high shelf
    }
    return v;
}

std::vector<float> Noise(int n, uint32_t seed)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (float& s : out) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>(0.3 * ((seed >> 8) / 8388608.0 - 1.0));
    }
    return out;
}

void SetRate(benchmark::State& state)
{
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void EngineBench(benchmark::State& state, bool everythingOn)
{
    ReverbEngine e;
    const std::vector<double> v = Values(everythingOn);
    e.settings = BuildReverbSettings(v.data());
    e.prepare(kRate);
    // A long noise signal fed block by block keeps the lines and the analyser busy.
    const int total = kBlock * 256;
    const std::vector<float> srcL = Noise(total, 1), srcR = Noise(total, 2);
    std::vector<float> l(kBlock), r(kBlock);
    int pos = 0;
    for (auto _ : state) {
        std::copy(srcL.begin() + pos, srcL.begin() + pos + kBlock, l.begin());
        std::copy(srcR.begin() + pos, srcR.begin() + pos + kBlock, r.begin());
        float* buffers[2] = {l.data(), r.data()};
        e.render(buffers, 2, kBlock);
        benchmark::DoNotOptimize(l.data());
        pos = (pos + kBlock) % total;
    }
    SetRate(state);
}

void BM_EngineDefaults(benchmark::State& state) { EngineBench(state, false); }
void BM_EngineEverythingOn(benchmark::State& state) { EngineBench(state, true); }

class OneChange : public RevParamInput {
public:
    double value = 0.5;
    int32_t queueCount() const override { return 1; }
    int32_t queueId(int32_t) const override { return kRevSize; }
    int32_t pointCount(int32_t) const override { return 1; }
    bool point(int32_t, int32_t, int32_t& offset, double& v) const override
    {
        offset = 0;
        v = value;
        return true;
    }
};

class NullSink : public RevOutputSink {
public:
    double sum = 0.0;
    void addPoint(int32_t, double v) override { sum += v; }
};

// The processor core with everything on, a parameter change and 131 meter points per block.
void BM_ProcessorEverythingOnAutomated(benchmark::State& state)
{
    RevProcessorCore core;
    core.setupProcessing(kRate, kBlock);
    {
        const std::vector<double> v = Values(true);
        class All : public RevParamInput {
        public:
            const std::vector<double>* v;
            int32_t queueCount() const override { return kRevMidiLearn + 1; }
            int32_t queueId(int32_t q) const override { return q; }
            int32_t pointCount(int32_t) const override { return 1; }
            bool point(int32_t q, int32_t, int32_t& o, double& x) const override
            {
                o = 0;
                x = (*v)[q];
                return true;
            }
        } all;
        all.v = &v;
        RevBlock b;
        b.params = &all;
        core.process(b);
    }
    std::vector<float> inL = Noise(kBlock, 3), inR = Noise(kBlock, 4), outL(kBlock), outR(kBlock);
    const float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    OneChange change;
    NullSink sink;
    int i = 0;
    for (auto _ : state) {
        change.value = 0.4 + 0.001 * (i++ % 100);
        RevBlock b;
        b.params = &change;
        b.output = &sink;
        b.numSamples = kBlock;
        b.hasInputBus = b.hasOutputBus = true;
        b.inputChannels = b.outputChannels = 2;
        b.in32 = in;
        b.out32 = out;
        core.process(b);
        benchmark::DoNotOptimize(outL.data());
    }
    SetRate(state);
}

BENCHMARK(BM_EngineDefaults);
BENCHMARK(BM_EngineEverythingOn);
BENCHMARK(BM_ProcessorEverythingOnAutomated);

}  // namespace
}  // namespace qelmar
