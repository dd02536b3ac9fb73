/*
 * Drives the compressor core block by block and compares its audio, meters, reported gain
 * reduction and stored state with known values, plain sums or a second core. A rig owns the sample
 * buffers: fill writes a test signal, run binds the buffers to a bus struct, begins the block and
 * processes it, and settle repeats both for a number of blocks. Parameters go in before a run, and
 * results are read from the core after it. The closing tests turn to bus arrangements and the
 * state hand-over, the last one with a second thread writing states during processing.
 */
#include "compressor/comp_processor_core.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace qelmar::compressor {
namespace {

// One stereo main bus and an optional sidechain, float or double.
template <typename T>
struct Rig {
    CompProcessorCore core;
    std::vector<T> in[2], out[2], sc[2];
    const T* inPtr[2] = {};
    T* outPtr[2] = {};
    const T* scPtr[2] = {};
    // A test may change these before a run; the pointer arrays stay two long, so 2 is the upper
    // limit. For scChannels, 0 passes a sidechain bus without channels, while -1 leaves the bus
    // out of the call.
    int inChannels = 2, outChannels = 2, scChannels = 0;
    // When set, the sidechain bus still announces its channels but each channel pointer is null.
    bool scNullBuffers = false;

    explicit Rig(double fs = 48000, int32_t maxBlock = 512) { EXPECT_TRUE(core.setup(fs, maxBlock)); }

    // Samples alternate between +amp and -amp, so all have the same magnitude and peak equals RMS:
    // an amplitude of 0.5 reads 20 * log10(0.5) = -6.02 dB on both. The sign restarts at + in each
    // call, so only an even n keeps the alternation unbroken from block to block.
    void fill(int32_t n, double mainAmp0, double mainAmp1, double scAmp0 = 0, double scAmp1 = 0)
    {
        const double amps[4] = {mainAmp0, mainAmp1, scAmp0, scAmp1};
        for (int j = 0; j < 2; ++j) {
            in[j].resize(n);
            sc[j].resize(n);
            // 123 lies far outside the test signals, so a sample that still holds it was not
            // written by the core. ChannelLayouts relies on this.
            out[j].assign(n, T(123));
            for (int32_t i = 0; i < n; ++i) {
                const T sign = (i % 2) ? T(-1) : T(1);
                in[j][i] = static_cast<T>(sign * amps[j]);
                sc[j][i] = static_cast<T>(sign * amps[2 + j]);
            }
        }
    }

    CompBlockResult run(bool peer = true)
    {
        // The length follows in[0]; a test that assigns its own input must size the output to
        // match.
        const int32_t n = static_cast<int32_t>(in[0].size());
        CompBuses<T> b;
        for (int j = 0; j < 2; ++j) {
            // Fetched again for each run, because a resize or an assignment may have moved the
            // vectors' storage.
            inPtr[j] = in[j].data();
            outPtr[j] = out[j].data();
            scPtr[j] = scNullBuffers ? nullptr : sc[j].data();
        }
        b.in = inPtr;
        b.inChannels = inChannels;
        b.out = outPtr;
        b.outChannels = outChannels;
        if (scChannels >= 0) {
            b.sidechain = scPtr;
            b.sidechainChannels = scChannels;
        }
        // Must come before process: a state left by setState reaches the parameters here, so the
        // block already renders with it.
        core.beginBlock();
        return core.process(b, n, peer);
    }

    // Returns the result of the last block only, once the earlier ones have let the envelope come
    // to rest. For example, 100 blocks of 512 are 51200 samples, a little over one second at 48
    // kHz.
    CompBlockResult settle(int blocks, int32_t n, double a0, double a1, double s0 = 0, double s1 = 0)
    {
        CompBlockResult r;
        for (int k = 0; k < blocks; ++k) {
            fill(n, a0, a1, s0, s1);
            r = run();
        }
        return r;
    }
};

const double kHalfDb = 20 * std::log10(0.5);

TEST(CompProcessorCore, DefaultsOnAlternatingHalfScale)
{
    Rig<float> rig;
    const CompBlockResult r = rig.settle(100, 512, 0.5, 0.5);
    ASSERT_TRUE(r.processed);
    // The reported value is the reduction over a 30 dB range: 8.985 / 30 = 0.2995. The output
    // level follows from the same figure: 0.5 * 10^(-8.985 / 20) = 0.1777.
    EXPECT_NEAR(r.gainReductionNormalized, 0.2995, 5e-5);
    EXPECT_NEAR(rig.core.engine().blockReductionDb, 8.985, 5e-4);
    EXPECT_NEAR(std::fabs(rig.out[0][511]), 0.1777, 5e-5);
    EXPECT_NEAR(std::fabs(rig.out[1][0]), 0.1777, 5e-5);
    const CompMeterBlock& m = rig.core.meterBlock();
    EXPECT_NEAR(m.inputPeakDb, kHalfDb, 1e-4);
    EXPECT_NEAR(m.inputRmsDb, kHalfDb, 1e-4);
    EXPECT_NEAR(m.outputPeakDb, 20 * std::log10(0.1777), 2e-3);
    EXPECT_NEAR(m.outputRmsDb, m.outputPeakDb, 1e-3);
    EXPECT_EQ(m.sampleRateHz, 48000.0f);
}

// The meters sum in partial sums; they stay within float rounding of a plain running
// sum, for block lengths around the stride and with a buffer split by the capacity.
TEST(CompProcessorCore, MetersMatchPlainSums)
{
    // The floor of 1e-9 keeps log10 away from zero and makes silence read -180 dB.
    auto db = [](double v) { return static_cast<float>(20 * std::log10(std::max(1e-9, v))); };
    // With a capacity of 256, 509 samples take two slices and 700 take three (256 + 256 + 188), so
    // the sums must carry over from slice to slice.
    for (int32_t n : {1, 7, 8, 9, 509, 700}) {
        Rig<float> rig(48000, 256);
        // Only sizes the buffers; the loop below replaces the zeros with a signal whose level
        // varies, so that peak and RMS differ.
        rig.fill(n, 0, 0);
        for (int j = 0; j < 2; ++j)
            for (int32_t i = 0; i < n; ++i)
                rig.in[j][i] = static_cast<float>(0.8 * std::sin(0.37 * i + j) * std::cos(0.011 * i));
        rig.run();
        double inPeak = 0, inSum = 0, outPeak = 0, outSum = 0;
        for (int j = 0; j < 2; ++j)
            for (int32_t i = 0; i < n; ++i) {
                const double x = rig.in[j][i], y = rig.out[j][i];
                inPeak = std::max(inPeak, std::fabs(x));
                inSum += x * x;
                outPeak = std::max(outPeak, std::fabs(y));
                outSum += y * y;
            }
        const CompMeterBlock& m = rig.core.meterBlock();
        // A maximum involves no rounding, so the input peak must match exactly. The RMS depends on
        // the order of the additions and gets a tolerance; it divides by 2n because both channels
        // share one figure.
        EXPECT_EQ(m.inputPeakDb, db(inPeak)) << n;
        EXPECT_NEAR(m.inputRmsDb, db(std::sqrt(inSum / (2.0 * n))), 1e-5) << n;
        // The output meters read the samples before they are rounded to float.
        EXPECT_NEAR(m.outputPeakDb, db(outPeak), 1e-5) << n;
        EXPECT_NEAR(m.outputRmsDb, db(std::sqrt(outSum / (2.0 * n))), 1e-5) << n;
    }
}

TEST(CompProcessorCore, BypassIsBitExactAndStillMeters)
{
    Rig<float> f;
    Rig<double> d;
    f.core.setParameter(kCompBypass, 1.0);
    d.core.setParameter(kCompBypass, 1.0);
    CompBlockResult rf, rd;
    for (int k = 0; k < 20; ++k) {
        f.fill(512, 0.5, 0.3);
        d.fill(512, 0.5, 0.3);
        f.in[0][7] = 0.1234567f;
        // Has more digits than a float can hold, so a double path that went through float anywhere
        // would change its bits.
        d.in[0][7] = 0.123456789012345;
        rf = f.run();
        rd = d.run();
        for (int j = 0; j < 2; ++j) {
            // Comparing bytes is stricter than comparing values: it also tells -0 from +0.
            ASSERT_EQ(std::memcmp(f.in[j].data(), f.out[j].data(), 512 * sizeof(float)), 0);
            ASSERT_EQ(std::memcmp(d.in[j].data(), d.out[j].data(), 512 * sizeof(double)), 0);
        }
    }
    // Bypass reports no reduction although the engine keeps computing one, so the two figures
    // differ on purpose here.
    EXPECT_EQ(rf.gainReductionNormalized, 0.0);
    EXPECT_EQ(rd.gainReductionNormalized, 0.0);
    EXPECT_GT(f.core.engine().blockReductionDb, 8.0);  // what the settings would apply
    EXPECT_NEAR(f.core.meterBlock().inputPeakDb, kHalfDb, 1e-4);
    EXPECT_EQ(f.core.meterBlock().outputPeakDb, f.core.meterBlock().inputPeakDb);
    EXPECT_EQ(f.core.meterBlock().outputRmsDb, f.core.meterBlock().inputRmsDb);
}

// A signal near -6 dB, with the threshold at the bottom of its range and the ratio at its top, is
// reduced by more than 30 dB. The engine's figure is not limited, but the reported one stops at
// 1.0.
TEST(CompProcessorCore, GainReductionPointSaturatesAtThirtyDb)
{
    Rig<float> rig;
    rig.core.setParameter(kCompThreshold, 0.0);
    rig.core.setParameter(kCompRatio, 1.0);
    const CompBlockResult r = rig.settle(50, 512, 0.5, 0.5);
    EXPECT_GT(rig.core.engine().blockReductionDb, 30.0);
    EXPECT_EQ(r.gainReductionNormalized, 1.0);
}

// Which signal feeds each detector. The sidechain counts only when the switch is on and the bus
// has channels with buffers; otherwise the main input is used. A loud source settles at 8.985 dB
// of reduction and a quiet one at 0, so the reduction shows which source was read. A silent but
// present sidechain is still used: a loud main then passes unreduced.
TEST(CompProcessorCore, DetectorSource)
{
    const double loud = 0.5, quiet = 0.01;
    struct Case {
        const char* name;
        bool ext;
        int scChannels;  // -1: no sidechain bus at all
        bool scNull;
        int mainChannels;
        double main, sc0, sc1;
        double gr;   // expected settled reduction of channel 0, dB (0 or about 8.985)
        double gr1;  // the same for channel 1 (0 when it is not processed)
    };
    const double c = 8.985;
    const Case cases[] = {
        {"external off", false, 2, false, 2, quiet, loud, loud, 0, 0},
        {"on without a bus", true, -1, false, 2, quiet, loud, loud, 0, 0},
        {"on without a bus, loud main", true, -1, false, 2, loud, 0, 0, c, c},
        {"sidechain of no channels", true, 0, false, 2, quiet, loud, loud, 0, 0},
        {"sidechain without buffers", true, 2, true, 2, quiet, loud, loud, 0, 0},
        {"mono sidechain, stereo main", true, 1, false, 2, quiet, loud, 0, c, c},
        {"stereo sidechain, mono main: channel 1 unused", true, 2, false, 1, quiet, 0, loud, 0, 0},
        {"stereo sidechain, mono main", true, 2, false, 1, quiet, loud, 0, c, 0},
        {"silent main, loud sidechain", true, 2, false, 2, 0, loud, loud, c, c},
        {"loud main, silent sidechain", true, 2, false, 2, loud, 0, 0, 0, 0},
        {"stereo sidechain: each channel its own", true, 2, false, 2, quiet, 0, loud, 0, c},
        {"stereo sidechain: each channel its own, left loud", true, 2, false, 2, quiet, loud, 0, c, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Rig<float> rig;
        rig.core.setParameter(kCompExtSidechain, k.ext ? 1.0 : 0.0);
        // With any link between the channels, the loud side would also pull down the quiet one,
        // and the rows that expect different values for channels 0 and 1 would fail.
        rig.core.setParameter(kCompStereoLink, 0.0);  // each channel on its own detector
        rig.scChannels = k.scChannels;
        rig.scNullBuffers = k.scNull;
        rig.inChannels = rig.outChannels = k.mainChannels;
        rig.settle(60, 512, k.main, k.main, k.sc0, k.sc1);
        const CompEngine& engine = rig.core.engine();
        // The block figure is the larger of the two channels' reductions, a positive number, while
        // gainDb holds the same amounts as negative gains.
        EXPECT_NEAR(engine.blockReductionDb, std::max(k.gr, k.gr1), 1e-3);
        EXPECT_NEAR(engine.gainDb[0], -k.gr, 1e-3);
        EXPECT_NEAR(engine.gainDb[1], -k.gr1, 1e-3);
        // Equal detector signals must give bit-identical gains, hence no tolerance.
        if (k.mainChannels == 2 && k.gr == k.gr1) {
            EXPECT_EQ(engine.gainDb[1], engine.gainDb[0]);
        }
        // The gain lands on the main signal whichever source drove the detector: a main of 0.01
        // under a loud sidechain comes out at 0.01 * 10^(-8.985 / 20) = 0.00355. A silent main has
        // nothing to measure.
        if (k.gr > 0 && k.main > 0) {
            EXPECT_NEAR(std::fabs(rig.out[0][100]), k.main * std::pow(10.0, -k.gr / 20), 1e-5);
        }
    }
}

TEST(CompProcessorCore, ChannelLayouts)
{
    {
        SCOPED_TRACE("mono in, stereo out");
        Rig<float> rig;
        // Only channels present on both sides are processed, so the second output keeps its marker
        // value.
        rig.inChannels = 1;
        rig.settle(3, 512, 0.5, 0.5);
        EXPECT_NE(rig.out[0][0], 123.0f);
        for (float v : rig.out[1])
            ASSERT_EQ(v, 123.0f);
    }
    {
        SCOPED_TRACE("no input channels");
        Rig<float> rig;
        rig.inChannels = 0;
        const CompBlockResult r = rig.settle(3, 512, 0.5, 0.5);
        // A block without input channels still counts as processed: the outputs stay untouched,
        // but the meters are refreshed and read the silence floor.
        EXPECT_TRUE(r.processed);
        EXPECT_EQ(r.gainReductionNormalized, 0.0);
        for (int j = 0; j < 2; ++j)
            for (float v : rig.out[j])
                ASSERT_EQ(v, 123.0f);
        EXPECT_NEAR(rig.core.meterBlock().inputPeakDb, -180.0f, 1e-3);
        EXPECT_NEAR(rig.core.meterBlock().outputRmsDb, -180.0f, 1e-3);
    }
    {
        SCOPED_TRACE("no samples");
        Rig<float> rig;
        rig.fill(0, 0.5, 0.5);
        const CompBlockResult r = rig.run();
        // An empty block is no block at all: nothing is sent even with a peer connected, and the
        // countdown does not move.
        EXPECT_FALSE(r.processed);
        EXPECT_FALSE(r.sendMeters);
        EXPECT_EQ(rig.core.meterCountdown(), 0);
    }
    {
        SCOPED_TRACE("null bus arrays");
        CompProcessorCore core;
        CompBuses<double> none;
        none.inChannels = none.outChannels = 2;
        // Announced channels with null arrays must not be dereferenced. The core also runs here
        // without setup or beginBlock, on the values its constructor gave it.
        EXPECT_TRUE(core.process(none, 256, false).processed);
    }
}

TEST(CompProcessorCore, FloatAndDoubleAgree)
{
    Rig<float> f;
    Rig<double> d;
    for (auto* core : {&f.core, &d.core}) {
        // Values away from the ends of the range bring makeup, the dry/wet mix and partial linking
        // into the comparison.
        core->setParameter(kCompMakeup, 0.3);
        core->setParameter(kCompMix, 0.6);
        core->setParameter(kCompStereoLink, 0.4);
    }
    for (int k = 0; k < 10; ++k) {
        f.fill(512, 0, 0);
        d.fill(512, 0, 0);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 512; ++i) {
                f.in[j][i] = static_cast<float>(0.6 * std::sin(0.01 * (k * 512 + i) * (j + 1)));
                // Copied from the float input rather than computed again, so both cores start from
                // identical numbers and a difference can only come from the processing.
                d.in[j][i] = f.in[j][i];
            }
        f.run();
        d.run();
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ(f.out[j][i], static_cast<float>(d.out[j][i])) << j << " " << i;
    }
    EXPECT_EQ(std::memcmp(&f.core.meterBlock(), &d.core.meterBlock(), sizeof(CompMeterBlock)), 0);
}

// A core with a capacity of 64 renders 1000 samples as 15 full slices and one of 40; one with 4096
// takes them whole. Audio, reported reduction, meters and send timing must agree to the bit, so
// slicing may not reset or count anything per slice.
TEST(CompProcessorCore, LongBlocksAreSlicedTransparently)
{
    Rig<double> small(48000, 64), big(48000, 4096);
    EXPECT_EQ(small.core.blockCapacity(), 64);
    for (int k = 0; k < 5; ++k) {
        small.fill(1000, 0, 0, 0, 0);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 1000; ++i)
                small.in[j][i] = 0.8 * std::sin(0.003 * (k * 1000 + i) + j);
        // The last block is loud at its start only: its largest reduction lies in an early slice.
        if (k == 4)
            for (int j = 0; j < 2; ++j)
                for (int i = 0; i < 1000; ++i)
                    small.in[j][i] = i < 200 ? 0.9 * std::sin(0.3 * i + j) : 0.0;
        // The big rig is never filled: it copies the input and sizes its own output, and run takes
        // the length from the copied vector.
        big.in[0] = small.in[0];
        big.in[1] = small.in[1];
        big.out[0].assign(1000, 0);
        big.out[1].assign(1000, 0);
        const CompBlockResult a = small.run(), b = big.run();
        EXPECT_EQ(a.gainReductionNormalized, b.gainReductionNormalized);
        EXPECT_EQ(a.sendMeters, b.sendMeters);
        for (int j = 0; j < 2; ++j)
            ASSERT_EQ(std::memcmp(small.out[j].data(), big.out[j].data(), 1000 * sizeof(double)), 0);
        EXPECT_EQ(std::memcmp(&small.core.meterBlock(), &big.core.meterBlock(), sizeof(CompMeterBlock)), 0);
    }
    // Longer blocks must not have enlarged the buffers.
    EXPECT_EQ(small.core.blockCapacity(), 64);
}

// A sample rate that is zero, negative or NaN becomes 48000, and the capacity is held between 16
// and kMaxBlockCapacity. One core goes through all rows, so setup must also work repeatedly and
// towards smaller sizes.
TEST(CompProcessorCore, SetupSizes)
{
    CompProcessorCore core;
    EXPECT_EQ(core.sampleRate(), 44100.0);
    EXPECT_GE(core.blockCapacity(), 16);
    struct Case {
        double fs;
        int32_t maxBlock;
        double fsOut;
        int32_t capacity;
    };
    const Case cases[] = {
        {96000, 512, 96000, 512},
        {44100, 4, 44100, 16},
        {0, 0, 48000, 16},
        {-1, -5, 48000, 16},
        {std::numeric_limits<double>::quiet_NaN(), 2048, 48000, 2048},
        {48000, 1 << 30, 48000, CompProcessorCore::kMaxBlockCapacity},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(core.setup(c.fs, c.maxBlock));
        EXPECT_EQ(core.sampleRate(), c.fsOut);
        EXPECT_EQ(core.engine().sampleRate, c.fsOut);
        EXPECT_EQ(core.blockCapacity(), c.capacity);
        // A bad rate that slipped through would show up here as a NaN or infinite coefficient.
        EXPECT_TRUE(std::isfinite(core.engine().attackCoef));
        EXPECT_TRUE(std::isfinite(core.engine().hpf[0].b0));
    }
}

// The first block sends, then 33 ms of samples must pass. At 48 kHz that is 1584 samples: three
// blocks of 512 make 1536, 48 short, so the fourth block after a send is the next to send. A block
// of 4096 is longer than the interval and sends each time.
TEST(CompProcessorCore, MeterCadence)
{
    struct Case {
        double fs;
        int32_t block;
        const char* pattern;  // one letter per block: S sent, . not
    };
    const Case cases[] = {
        {48000, 512, "S...S...S..."},  {48000, 4096, "SSSSSS"}, {44100, 512, "S..S..S..S.."},
        {96000, 1024, "S...S...S..."}, {8000, 256, "S.S.S.S."}, {0, 512, "S...S...S..."},  // falls back to 48 kHz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fs);
        Rig<float> rig(c.fs, c.block);
        std::string got;
        for (size_t k = 0; k < std::strlen(c.pattern); ++k) {
            rig.fill(c.block, 0.1, 0.1);
            got += rig.run().sendMeters ? 'S' : '.';
        }
        EXPECT_EQ(got, c.pattern) << c.block;
    }
}

// Without a peer the countdown rests at 0 instead of running, so the first block after connecting
// sends at once and reloads it with 0.033 * 48000 = 1584 samples.
TEST(CompProcessorCore, MeterSentAtOnceAfterConnection)
{
    Rig<float> rig;
    for (int k = 0; k < 1000; ++k) {
        rig.fill(512, 0.1, 0.1);
        ASSERT_FALSE(rig.run(false).sendMeters);
        ASSERT_EQ(rig.core.meterCountdown(), 0);
    }
    rig.fill(512, 0.1, 0.1);
    EXPECT_TRUE(rig.run(true).sendMeters);
    EXPECT_EQ(rig.core.meterCountdown(), 1584);
}

TEST(CompProcessorCore, HeldPeakFalls)
{
    Rig<double> rig;
    rig.core.setParameter(kCompRatio, 0.0);  // unity, so output peak = input peak
    rig.settle(1, 480, 0.5, 0.5);
    // The held peak falls by 12 dB per second, so a block of 480 samples at 48 kHz lowers it by
    // 0.12 dB.
    const float step = static_cast<float>(12.0 * 480 / 48000);
    // The fall already applies to the block that set the peak: -6.02 - 0.12 = -6.14 dB.
    float expect = static_cast<float>(kHalfDb) - step;
    EXPECT_FLOAT_EQ(rig.core.heldPeakDb(), expect);
    EXPECT_EQ(rig.core.meterBlock().heldOutputPeakDb, rig.core.heldPeakDb());
    for (int k = 0; k < 5; ++k) {
        rig.settle(1, 480, 0, 0);
        expect -= step;
        EXPECT_FLOAT_EQ(rig.core.heldPeakDb(), expect);
    }
    EXPECT_NEAR(rig.core.meterBlock().outputPeakDb, -180.0f, 1e-3);
    EXPECT_NEAR(rig.core.meterBlock().inputRmsDb, -180.0f, 1e-3);
    // 200 blocks of 4800 samples last 20 seconds, enough for a fall of 240 dB, so the value must
    // have stopped at its own floor of -120 dB, above the -180 dB that silence reads on the other
    // meters.
    rig.settle(200, 4800, 0, 0);
    EXPECT_EQ(rig.core.heldPeakDb(), -120.0f);
    rig.settle(1, 4800, 0, 0);
    EXPECT_EQ(rig.core.meterBlock().heldOutputPeakDb, -120.0f);
}

TEST(CompProcessorCore, ParameterValues)
{
    CompProcessorCore core;
    for (int i = 0; i < kCompParamCount; ++i)
        EXPECT_EQ(core.normalized(i), CompDefaultNormalized(i));
    struct Case {
        uint32_t id;
        double value;
        double stored;
    };
    // The rows run in order on one core: NaN is ignored, so the second row still finds the 0.25 of
    // the first. Other values are clamped to 0..1, infinity included, and the gain-reduction
    // output cannot be set from outside.
    const Case cases[] = {
        {kCompThreshold, 0.25, 0.25},
        {kCompThreshold, std::numeric_limits<double>::quiet_NaN(), 0.25},
        {kCompThreshold, 1.7, 1.0},
        {kCompRatio, -3, 0.0},
        {kCompRatio, std::numeric_limits<double>::infinity(), 1.0},
        {kCompGainReduction, 0.9, 0.0},
    };
    for (const Case& c : cases) {
        core.setParameter(c.id, c.value);
        EXPECT_EQ(core.normalized(c.id), c.stored) << c.id << " " << c.value;
    }
    // Ids outside the table are ignored; the threshold and ratio from the rows above must survive
    // them.
    core.setParameter(12, 0.5);
    core.setParameter(0xFFFFFFFFu, 0.5);
    // setParameter stores the normalized value only; the engine's plain values follow with the
    // rebuild. The stored 1.0 becomes 0 dB for the threshold and 100 for the ratio.
    core.rebuildIfDirty();
    EXPECT_DOUBLE_EQ(core.engine().thresholdDb, 0.0);
    EXPECT_DOUBLE_EQ(core.engine().ratio, 100.0);

    // A switch is on only above 0.5, so exactly 0.5 still means off.
    core.setParameter(kCompBypass, 0.5);
    core.setParameter(kCompExtSidechain, 0.5);
    EXPECT_FALSE(core.bypass());
    EXPECT_FALSE(core.extSidechain());
    core.setParameter(kCompBypass, 0.51);
    core.setParameter(kCompExtSidechain, 0.51);
    EXPECT_TRUE(core.bypass());
    EXPECT_TRUE(core.extSidechain());
}

// Several points in one block rebuild the core once, before the block renders: the output is
// bit for bit that of a core taking the block's final values whole at its start.
TEST(CompProcessorCore, SeveralPointsInOneBlock)
{
    struct Point {
        uint32_t id;
        double value;
    };
    // The first block sets the threshold twice, and the later 0.6 must win. Bypass goes on in the
    // third block and off in the fourth, so the envelope behind it is compared too.
    const Point blocks[][4] = {
        {{kCompThreshold, 0.2}, {kCompRatio, 0.7}, {kCompThreshold, 0.6}, {kCompAttack, 0.1}},
        {{kCompRelease, 0.3}, {kCompMix, 0.4}, {kCompKnee, 0.9}, {kCompMakeup, 0.5}},
        {{kCompScHpf, 0.8}, {kCompStereoLink, 0.2}, {kCompBypass, 1.0}, {kCompThreshold, 0.1}},
        {{kCompBypass, 0.0}, {kCompRatio, 1.0}, {kCompAttack, 0.9}, {kCompRelease, 0.0}},
        {{kCompExtSidechain, 1.0}, {kCompScHpf, 0.1}, {kCompMix, 1.0}, {kCompThreshold, 0.3}},
    };
    Rig<float> points, whole;
    points.scChannels = whole.scChannels = 2;
    double amp = 0.9;
    for (const auto& block : blocks) {
        points.fill(300, amp, 0.5 * amp, 0.2, 0.8);
        whole.fill(300, amp, 0.5 * amp, 0.2, 0.8);
        amp *= 0.6;
        points.core.beginBlock();
        for (const Point& p : block)
            points.core.setParameter(p.id, p.value);
        uint8_t state[kCompStateSize];
        // writeState already holds the values just set, so the second core receives the final
        // values in one piece and adopts them in its own run.
        points.core.writeState(state);
        ASSERT_TRUE(whole.core.setState(state, sizeof state));
        const CompBlockResult a = points.run();
        const CompBlockResult b = whole.run();
        EXPECT_EQ(a.gainReductionNormalized, b.gainReductionNormalized);
        for (int j = 0; j < 2; ++j)
            EXPECT_EQ(0, std::memcmp(points.out[j].data(), whole.out[j].data(), 300 * sizeof(float)));
    }
}

// The main input and output must be equal, and both mono or both stereo. A second input is the
// sidechain, mono or stereo regardless of the main bus; when it is absent, stereo is reported for
// it. More buses, none, or other layouts are refused.
TEST(CompProcessorCore, BusArrangements)
{
    const uint64_t M = kCompSpeakerMono, S = kCompSpeakerStereo, Surround = 0x3F;
    struct Case {
        std::vector<uint64_t> in, out;
        bool ok;
        uint64_t main, sidechain;
    };
    const Case cases[] = {
        {{S}, {S}, true, S, S},
        {{M}, {M}, true, M, S},
        {{S, M}, {S}, true, S, M},
        {{M, S}, {M}, true, M, S},
        {{S, S}, {S}, true, S, S},
        {{M}, {S}, false, 0, 0},
        {{S}, {M}, false, 0, 0},
        {{Surround}, {Surround}, false, 0, 0},
        {{S, Surround}, {S}, false, 0, 0},
        {{S, S, S}, {S}, false, 0, 0},
        {{S}, {S, S}, false, 0, 0},
        {{}, {S}, false, 0, 0},
        {{S}, {}, false, 0, 0},
    };
    for (const Case& c : cases) {
        const CompBusLayout l =
            CompCheckBusArrangements(c.in.empty() ? nullptr : c.in.data(), static_cast<int32_t>(c.in.size()),
                                     c.out.empty() ? nullptr : c.out.data(), static_cast<int32_t>(c.out.size()));
        EXPECT_EQ(l.accepted, c.ok) << c.in.size() << " " << c.out.size();
        if (c.ok) {
            EXPECT_EQ(l.main, c.main);
            EXPECT_EQ(l.sidechain, c.sidechain);
        }
    }
}

// writeState fills a buffer the caller provides, so the vector gets its full size first.
std::vector<uint8_t> StateOf(const CompProcessorCore& core)
{
    std::vector<uint8_t> s(kCompStateSize);
    core.writeState(s.data());
    return s;
}

TEST(CompProcessorCore, StateHandOver)
{
    CompProcessorCore a;
    a.setParameter(kCompThreshold, 0.1);
    a.setParameter(kCompMix, 0.5);
    a.setParameter(kCompBypass, 1.0);
    const std::vector<uint8_t> saved = StateOf(a);
    // Four leading bytes and eleven doubles: 4 + 11 * 8 = 92.
    ASSERT_EQ(saved.size(), 92u);

    CompProcessorCore b;
    ASSERT_TRUE(b.setState(saved.data(), saved.size()));
    // Visible to getState at once, to the DSP at the next block.
    EXPECT_EQ(StateOf(b), saved);
    // Between setState and the next block the two views differ on purpose: the saved bytes are
    // already new while the running parameters are still the old ones.
    EXPECT_EQ(b.normalized(kCompThreshold), CompDefaultNormalized(kCompThreshold));
    EXPECT_FALSE(b.bypass());
    b.beginBlock();
    EXPECT_EQ(b.normalized(kCompThreshold), 0.1);
    EXPECT_EQ(b.normalized(kCompMix), 0.5);
    EXPECT_TRUE(b.bypass());
    EXPECT_DOUBLE_EQ(b.engine().thresholdDb, -54.0);
    EXPECT_DOUBLE_EQ(b.engine().mix, 0.5);

    // Setup applies a pending state too.
    CompProcessorCore c;
    ASSERT_TRUE(c.setState(saved.data(), saved.size()));
    ASSERT_TRUE(c.setup(48000, 256));
    EXPECT_EQ(c.normalized(kCompThreshold), 0.1);
}

TEST(CompProcessorCore, RefusedStateChangesNothing)
{
    CompProcessorCore core;
    core.setParameter(kCompKnee, 0.9);
    const std::vector<uint8_t> before = StateOf(core);
    std::vector<uint8_t> bad = before;
    // Value 2 takes bytes 20 to 27, lowest byte first, so its sign and exponent sit in the last
    // two.
    bad[4 + 8 * 2 + 7] = 0x7F;  // exponent all ones: NaN or inf
    bad[4 + 8 * 2 + 6] = 0xF0;
    std::vector<uint8_t> v2 = before;
    v2[0] = 2;
    for (const std::vector<uint8_t>* s : {&bad, &v2}) {
        EXPECT_FALSE(core.setState(s->data(), s->size()));
        // 84 bytes is one double short of a full state.
        EXPECT_FALSE(core.setState(s->data(), 84));
    }
    core.beginBlock();
    EXPECT_EQ(StateOf(core), before);
    EXPECT_EQ(core.normalized(kCompKnee), 0.9);
}

TEST(CompProcessorCore, StateHandOverIsNeverTorn)
{
    // Two states whose eleven values differ everywhere; the audio thread must see one or the other.
    double va[kCompWritableCount], vb[kCompWritableCount];
    for (int i = 0; i < kCompWritableCount; ++i) {
        va[i] = 0.25;
        vb[i] = 0.75;
    }
    std::vector<uint8_t> sa(kCompStateSize), sb(kCompStateSize);
    CompWriteState(va, sa.data());
    CompWriteState(vb, sb.data());

    Rig<float> rig(48000, 64);
    std::atomic<bool> done{false};
    std::thread ui([&] {
        for (int k = 0; k < 20000; ++k)
            rig.core.setState((k % 2 ? sb : sa).data(), kCompStateSize);
        done = true;
    });
    int applied = 0, torn = 0;
    // Both conditions are needed: the writer must have finished, and ten checked blocks must have
    // followed an adopted state. The loop ends even if the writer finishes first, since the last
    // state stays in force and counts in each later block.
    while (!done || applied < 10) {
        rig.fill(32, 0.3, 0.3);
        rig.run();
        const double first = rig.core.normalized(0);
        if (first != 0.25 && first != 0.75)
            continue;  // still the defaults
        ++applied;
        for (int i = 1; i < kCompWritableCount; ++i)
            torn += rig.core.normalized(i) != first;
    }
    ui.join();
    EXPECT_EQ(torn, 0);
    rig.core.beginBlock();
    // The last write has k = 19999, which is odd and therefore picks sb; after the join one more
    // block start must deliver it.
    EXPECT_EQ(rig.core.normalized(0), 0.75);
}

}  // namespace
}  // namespace qelmar::compressor
