// Reverb engine and processor throughput; "x_realtime" is seconds of audio per CPU second.
// The Engine* and Processor* cases take the signal and settings of the peer comparison
// (scripts/bench_reverb.sh): 48 kHz, 512-sample blocks, stereo, 10 s of independent white noise
// at -12 dBFS RMS, the dry signal off (mix 100 %); "everything on" adds both equalizers (six
// bands each), the auto gate and 30 % ducking.
#include "reverb/rev_processor_core.h"
#include "reverb/reverb_engine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace qelmar::reverb {
namespace {

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;

// Builds a full normalized parameter set, indexed by id, from the defaults. Both the engine and
// the processor cases use it, so they measure the same settings.
std::vector<double> Values(bool everythingOn)
{
    std::vector<double> v(kRevParamCount);
    RevDefaultNormalizedValues(v.data());
    v[kRevMix] = 1.0;  // dry off
    if (everythingOn) {
        v[kRevAutoGateOn] = 1.0;
        v[kRevDucking] = RevPlainToNormalized(kRevDucking, 30.0);
        // Normalized gains, one per band. The post equalizer reads them backwards (band 0 gets
        // 0.2, band 5 gets 0.7), so the two curves differ. A band count above 6 would read past
        // this array.
        const double gains[6] = {0.7, 0.3, 0.6, 0.45, 0.8, 0.2};
        for (int b = 0; b < kRevBandCount; ++b) {
            // A band takes five consecutive ids, so band 2 starts 10 after the first id of its
            // equalizer.
            v[kRevDecayEqFirst + 5 * b + kRevBandOn] = 1.0;
            v[kRevDecayEqFirst + 5 * b + kRevBandGain] = gains[b];
            v[kRevPostEqFirst + 5 * b + kRevBandOn] = 1.0;
            v[kRevPostEqFirst + 5 * b + kRevBandGain] = gains[5 - b];
        }
        v[kRevPostEqFirst + kRevBandType] = 1.0 / 3;          // low shelf
        v[kRevPostEqFirst + 5 * 5 + kRevBandType] = 2.0 / 3;  // high shelf
    }
    return v;
}

// Repeatable noise from a linear congruential generator: the same seed gives the same samples. The
// unsigned product wraps at 32 bits by definition, which the generator relies on.
std::vector<float> Noise(int n, uint32_t seed)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (float& s : out) {
        seed = seed * 1664525u + 1013904223u;
        // Dropping the low 8 bits, the least random ones of such a generator, leaves 0 to
        // 16777215. Dividing by 2^23 and subtracting 1 maps that to -1 up to just below 1, then
        // 0.3 scales it.
        s = static_cast<float>(0.3 * ((seed >> 8) / 8388608.0 - 1.0));
    }
    return out;
}

// Uniform white noise of -12 dBFS RMS (-7.2 dBFS peak), 10 s at 48 kHz, channel 0 or 1.
std::vector<float> Signal(int channel)
{
    std::vector<float> out(static_cast<size_t>(10 * kRate));
    // Uniform noise has an RMS of its peak divided by the square root of 3, so the peak is 0.2512
    // * 1.732 = 0.435.
    const double peak = std::pow(10.0, -12.0 / 20.0) * std::sqrt(3.0);
    // The channel changes the starting state, so left and right get different sequences that are
    // still identical from run to run.
    uint64_t state = 0x9E3779B97F4A7C15ull ^ static_cast<uint64_t>(channel + 1);
    for (float& v : out) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The upper 53 bits fit a double exactly; divided by 2^53 they lie in 0 up to but not
        // including 1.
        v = static_cast<float>(peak * (2.0 * (static_cast<double>(state >> 11) / 9007199254740992.0) - 1.0));
    }
    return out;
}

// Call after the timed loop, when iterations() is the full count. 1000 iterations are 10.67 s of
// audio; kIsRate divides that by the measured time, so 0.1 s gives about 107.
void SetRate(benchmark::State& state)
{
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / kRate, benchmark::Counter::kIsRate);
}

void EngineBench(benchmark::State& state, bool everythingOn)
{
    ReverbEngine e;
    const std::vector<double> v = Values(everythingOn);
    // The settings are in place before prepare, so the engine is prepared with the configuration
    // under test.
    e.settings = BuildReverbSettings(v.data());
    e.prepare(kRate);
    const std::vector<float> srcL = Signal(0), srcR = Signal(1);
    // 480000 / 512 gives 937 whole blocks; the last 256 samples are left out.
    const size_t blocks = srcL.size() / kBlock;
    std::vector<float> l(kBlock), r(kBlock);
    size_t b = 0;
    for (auto _ : state) {
        // The engine renders in place, so l and r hold the previous output by now. Without the
        // copy the reverb would be fed its own result. The copying counts in the measured time.
        std::copy(srcL.begin() + b * kBlock, srcL.begin() + (b + 1) * kBlock, l.begin());
        std::copy(srcR.begin() + b * kBlock, srcR.begin() + (b + 1) * kBlock, r.begin());
        float* buffers[2] = {l.data(), r.data()};
        e.render(buffers, 2, kBlock);
        benchmark::DoNotOptimize(l.data());
        b = (b + 1) % blocks;
    }
    SetRate(state);
}

void BM_EngineDefaults(benchmark::State& state)
{
    EngineBench(state, false);
}
void BM_EngineEverythingOn(benchmark::State& state)
{
    EngineBench(state, true);
}

// One parameter change per block: a single queue with a single point at the block's first sample.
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

// Takes the core's output points, ignoring their ids and keeping just a running sum.
class NullSink : public RevOutputSink {
public:
    double sum = 0.0;
    void addPoint(int32_t, double v) override { sum += v; }
};

// Every value of a set as one queue with one point.
class AllValues : public RevParamInput {
public:
    // Keeps a reference, so the vector must outlive this object and hold at least kRevMidiLearn +
    // 1 values, since the queue index doubles as parameter id and vector index.
    explicit AllValues(const std::vector<double>& v) : v_(v) {}
    int32_t queueCount() const override { return kRevMidiLearn + 1; }
    int32_t queueId(int32_t q) const override { return q; }
    int32_t pointCount(int32_t) const override { return 1; }
    bool point(int32_t q, int32_t, int32_t& o, double& x) const override
    {
        o = 0;
        x = v_[q];
        return true;
    }

private:
    const std::vector<double>& v_;
};

// The processor core on the peers' signal with its 131 meter points per block. The values
// reach it as parameter changes in a first block; settled: then re-activated, as a host does
// on a restart; afterChange: the blocks right after that change.
void ProcessorBench(benchmark::State& state, bool everythingOn, bool afterChange)
{
    RevProcessorCore core;
    core.setupProcessing(kRate, kBlock);
    core.setActive(true);
    const std::vector<double> v = Values(everythingOn);
    const std::vector<float> srcL = Signal(0), srcR = Signal(1);
    const size_t blocks = srcL.size() / kBlock;
    std::vector<float> outL(kBlock), outR(kBlock);
    float* out[2] = {outL.data(), outR.data()};
    NullSink sink;
    // Processes source block b. Input and output are separate buffers here, so the source is read
    // directly and stays unchanged, with no copy as in EngineBench.
    auto run = [&](size_t b, const RevParamInput* params) {
        const float* in[2] = {srcL.data() + b * kBlock, srcR.data() + b * kBlock};
        RevBlock block;
        block.params = params;
        block.output = &sink;
        block.numSamples = kBlock;
        block.hasInputBus = block.hasOutputBus = true;
        block.inputChannels = block.outputChannels = 2;
        block.in32 = in;
        block.out32 = out;
        core.process(block);
    };
    const AllValues all(v);
    run(0, &all);
    // Skipped for the after-change cases, whose timed blocks then include whatever work the change
    // still causes.
    if (!afterChange) {
        core.setActive(false);
        core.setActive(true);
    }
    // Block 0 went in with the parameter values, so timing starts at the next one and the signal
    // continues without a jump.
    size_t b = 1;
    for (auto _ : state) {
        // Null means no parameter changes in the timed blocks.
        run(b, nullptr);
        benchmark::DoNotOptimize(outL.data());
        b = (b + 1) % blocks;
    }
    SetRate(state);
}

void BM_ProcessorDefaults(benchmark::State& state)
{
    ProcessorBench(state, false, false);
}
void BM_ProcessorDefaultsAfterChange(benchmark::State& state)
{
    ProcessorBench(state, false, true);
}
void BM_ProcessorEverythingOn(benchmark::State& state)
{
    ProcessorBench(state, true, false);
}
void BM_ProcessorEverythingOnAfterChange(benchmark::State& state)
{
    ProcessorBench(state, true, true);
}

// The processor core with everything on, a parameter change and 131 meter points per block.
void BM_ProcessorEverythingOnAutomated(benchmark::State& state)
{
    RevProcessorCore core;
    core.setupProcessing(kRate, kBlock);
    {
        // Sends the complete set in a block that is given no audio buffers. The set and its
        // adapter live only in this scope; the timed blocks use their own input.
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
    // One fixed block of noise per channel, with different seeds, is repeated for the whole run.
    std::vector<float> inL = Noise(kBlock, 3), inR = Noise(kBlock, 4), outL(kBlock), outR(kBlock);
    const float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    OneChange change;
    NullSink sink;
    int i = 0;
    for (auto _ : state) {
        // Steps from 0.400 to 0.499 and starts again after 100 blocks, so the value differs from
        // the one in the block before and is a real change each time.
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
BENCHMARK(BM_ProcessorDefaults);
BENCHMARK(BM_ProcessorDefaultsAfterChange);
BENCHMARK(BM_ProcessorEverythingOn);
BENCHMARK(BM_ProcessorEverythingOnAfterChange);
BENCHMARK(BM_ProcessorEverythingOnAutomated);

}  // namespace
}  // namespace qelmar::reverb
