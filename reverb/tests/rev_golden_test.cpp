// Output fingerprints: several seconds rendered for a table of settings must give exactly the
// recorded bits (64-bit FNV-1a over every output float, the meters and the spectrum) in the
// portable render; every other instruction-set variant stays within rounding of it.
#include "reverb/rev_processor_core.h"
#include "reverb/tests/rev_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace qelmar::reverb {
namespace {

// The C libraries' tanh, exp, pow and log10 differ in the last bit here and there.
#ifdef _WIN32
#define QELMAR_REV_HASH(native, windows) windows
#else
// Both recorded values stand side by side in the tables, so re-recording on one platform has to
// leave the other argument as it is.
#define QELMAR_REV_HASH(native, windows) native
#endif

// A running hash: the state carries over between calls, so only the order of the bytes counts, not
// how they are split into calls. Swapping two calls that feed different data changes the result.
struct Fnv {
    uint64_t h = 14695981039346656037ull;
    void bytes(const void* p, size_t n)
    {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h ^= b[i];
            // Unsigned overflow is intended here: FNV works modulo 2^64. The xor comes before the
            // multiply, which is the 1a order.
            h *= 1099511628211ull;
        }
    }
    void f32(const float* v, size_t n) { bytes(v, n * sizeof(float)); }
    // The raw bytes are hashed, so 0.0 and -0.0 give different fingerprints although they compare
    // equal.
    void f64(double v) { bytes(&v, sizeof v); }
};

// Noise, silence (gate and ducking release), impulses, a loud passage (soft clip), quiet noise.
std::vector<float> Program(int n, double sr, uint32_t seed)
{
    std::vector<float> out = test::Noise(n, 0.5, seed);
    const std::vector<float> loud = test::Noise(n, 1.0, seed + 7);
    // At 48000 Hz the silence starts at sample 28800 and the impulses at 52800. They fall on
    // multiples of 4800, giving four of them (52800, 57600, 62400, 67200), since 72000 already
    // belongs to the loud passage.
    for (int i = 0; i < n; ++i) {
        const double t = i / sr;
        if (t >= 0.6 && t < 1.1)
            out[i] = 0.0f;
        else if (t >= 1.1 && t < 1.5)
            out[i] = (i % static_cast<int>(0.1 * sr) == 0) ? 0.9f : 0.0f;
        else if (t >= 1.5 && t < 1.9)
            out[i] = loud[i];
        else if (t >= 1.9)
            out[i] *= 0.002f;
    }
    return out;
}

// Settings that switch during the render. A case must list its changes in rising time order,
// because RenderCase walks them with a single index and does not look past one that is not yet
// due.
struct Change {
    double atSeconds;
    // Parameter id and plain value; RenderCase normalizes it. Parameters not named here keep the
    // value they had before the change.
    std::vector<std::pair<int, double>> plain;
};

// One row of the table: starting settings, stream format, later changes and the fingerprint of the
// portable render.
struct Case {
    // Also becomes the suffix of the test's name, so it must be unique and hold only letters,
    // digits and underscores, as GoogleTest requires. The variants test below picks its cases by
    // this name.
    const char* name;
    std::vector<std::pair<int, double>> plain;
    double sampleRate;
    int channels;
    // Part of the fingerprint even if the audio were the same, because the meters and the spectrum
    // are hashed once per block.
    int blockSize;
    std::vector<Change> changes;
    uint64_t hash;
};

// Turns on the gate, the ducking and both equalizers, with band gains of both signs and a mix of
// band types, so that a case runs these stages together.
std::vector<std::pair<int, double>> EverythingOn()
{
    std::vector<std::pair<int, double>> p = {{kRevAutoGateOn, 1.0}, {kRevDucking, 30.0}};
    const double gains[6] = {40.0, -60.0, 20.0, -10.0, 80.0, -90.0};
    // A band's parameters lie 5 ids apart from the next band's. The gains array has six entries
    // and is also read backwards as gains[5 - b], so a larger band count needs more gains and a
    // new index.
    for (int b = 0; b < kRevBandCount; ++b) {
        p.push_back({kRevDecayEqFirst + 5 * b + kRevBandOn, 1.0});
        p.push_back({kRevDecayEqFirst + 5 * b + kRevBandGain, gains[b]});
        p.push_back({kRevDecayEqFirst + 5 * b + kRevBandType, static_cast<double>(b % 4)});
        p.push_back({kRevPostEqFirst + 5 * b + kRevBandOn, 1.0});
        // The post EQ takes the same gains reversed and divided by ten: band 0 gets -9.0 and band
        // 5 gets 4.0.
        p.push_back({kRevPostEqFirst + 5 * b + kRevBandGain, gains[5 - b] / 10.0});
        // Shifted by one from the decay EQ, so the two equalizers differ in type at the same band:
        // band 3 has type 3 there and type 0 here.
        p.push_back({kRevPostEqFirst + 5 * b + kRevBandType, static_cast<double>((b + 1) % 4)});
    }
    return p;
}

// The pairs of b go last. RenderCase assigns in order, so b wins where both name the same
// parameter.
std::vector<std::pair<int, double>> Join(std::vector<std::pair<int, double>> a,
                                         const std::vector<std::pair<int, double>>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Built on the first call and shared by the parameterized suite and the variants test. Changing a
// row's settings, rate, channels or block size means recording both of its hashes again.
const std::vector<Case>& Cases()
{
    static const std::vector<Case> cases = {
        {"defaults48", {}, 48000.0, 2, 512, {}, QELMAR_REV_HASH(0xc4017603cb4da9e4ull, 0x9c74749e0029a998ull)},
        {"defaults44mono", {}, 44100.0, 1, 512, {}, QELMAR_REV_HASH(0x1d6688c41e19f668ull, 0xbd00e4fcbde7aca1ull)},
        {"defaults96", {}, 96000.0, 2, 333, {}, QELMAR_REV_HASH(0x2f0e3a72ae580b41ull, 0xff149969cb83d4baull)},
        {"everythingOn48",
         EverythingOn(),
         48000.0,
         2,
         512,
         {},
         QELMAR_REV_HASH(0x600bb3019c42ee7ull, 0x70b8c5b54f7f3b52ull)},
        {"everythingOn44mono",
         EverythingOn(),
         44100.0,
         1,
         100,
         {},
         QELMAR_REV_HASH(0x664f48eb58b46ca3ull, 0x69f67b5814475b3ull)},
        {"everythingOn96",
         EverythingOn(),
         96000.0,
         2,
         4096,
         {},
         QELMAR_REV_HASH(0xe0857bd995c1031aull, 0xce4058faf145ab6cull)},
        {"freeze",
         {},
         48000.0,
         2,
         512,
         {{0.5, {{kRevFreeze, 1.0}}}, {1.7, {{kRevFreeze, 0.0}}}},
         QELMAR_REV_HASH(0x2fb68e69c6eb6334ull, 0xa62cea57a1441667ull)},
        {"freezeWithDecayEq",
         Join(EverythingOn(), {{kRevFreeze, 1.0}}),
         48000.0,
         2,
         64,
         {},
         QELMAR_REV_HASH(0xe2f1fc59388824d7ull, 0x99cbc548ac028f6full)},
        {"extremeLarge",
         {{kRevSize, 40.0},
          {kRevSpace, 100.0},
          {kRevRoomModel, 13.0},
          {kRevRt60, 12.0},
          {kRevDecayRate, 400.0},
          {kRevStyle, 1.0},
          {kRevMix, 100.0},
          {kRevPredelay, 200.0}},
         48000.0,
         2,
         512,
         {},
         QELMAR_REV_HASH(0x86b744e4b4877531ull, 0xc0d8a55b9f2c3bd9ull)},
        {"extremeSmall",
         {{kRevSize, 1.0},
          {kRevSpace, 0.0},
          {kRevRoomModel, 0.0},
          {kRevRt60, 0.2},
          {kRevDecayRate, 25.0},
          {kRevPredelay, 0.0},
          {kRevDiffusion, 100.0},
          {kRevThickness, 100.0},
          {kRevStyle, 2.0}},
         44100.0,
         2,
         1,
         {},
         QELMAR_REV_HASH(0xe87a8b3338c418a8ull, 0xe9dc6bca4277ed1full)},
        {"modulationMax",
         {{kRevModDepth, 1.0}, {kRevCharacter, 100.0}, {kRevStyle, 1.0}, {kRevThickness, 0.0}},
         48000.0,
         2,
         256,
         {},
         QELMAR_REV_HASH(0x29241a415da4276full, 0xb2f1b4e4577c3c38ull)},
        {"widthZeroMono",
         {{kRevWidth, 0.0}, {kRevMix, 70.0}},
         48000.0,
         1,
         512,
         {},
         QELMAR_REV_HASH(0x75ea07b6516aa963ull, 0x81e0ffd5a20fbfffull)},
        {"widthMax",
         {{kRevWidth, 200.0}, {kRevMix, 100.0}, {kRevEarly, 100.0}, {kRevDistance, 0.0}},
         96000.0,
         2,
         512,
         {},
         QELMAR_REV_HASH(0x505af0575e59f3b3ull, 0xc197486eabb70cf9ull)},
        {"syncedPredelayDucking",
         {{kRevPredelaySync, 2.0},
          {kRevBpm, 90.0},
          {kRevPredelayOffset, 150.0},
          {kRevDucking, 100.0},
          {kRevAutoGateOn, 1.0},
          {kRevGateHold, 20.0}},
         44100.0,
         2,
         512,
         {},
         QELMAR_REV_HASH(0x71ce58e8cd285de0ull, 0x98cef28f14baa56cull)},
        {"changesMidStream",
         {},
         48000.0,
         2,
         480,
         {{0.3, {{kRevSize, 35.0}, {kRevModDepth, 0.9}}},
          {0.7, EverythingOn()},
          {1.2, {{kRevRt60, 0.5}, {kRevWidth, 30.0}, {kRevPostEqFirst + kRevBandOn, 0.0}}},
          {1.6, {{kRevRoomModel, 9.0}, {kRevStyle, 2.0}, {kRevHpf, 400.0}, {kRevLpf, 3000.0}}},
          {2.0, {{kRevDecayEqFirst + 2 * 5 + kRevBandOn, 0.0}, {kRevMix, 100.0}}}},
         QELMAR_REV_HASH(0xfb887009e23250bfull, 0xd5c8b08a0e20ca3bull)},
    };
    return cases;
}

// Long enough to reach the quiet noise from 1.9 s and to leave half a second after the latest
// change in the table, at 2.0 s.
constexpr double kSeconds = 2.5;

// The largest differences of a variant's render from the portable one.
struct Deviation {
    double audio = 0.0;     // of the output samples, full scale 1
    double meterDb = 0.0;   // of the tail, input and output levels
    double spectrum = 0.0;  // of the analyser's values (0..1)
};

// One engine with its own audio, hash and differences. The default variant 0 is the portable one,
// which RenderCase relies on for its reference.
struct CaseRun {
    int variant = 0;  // -1: the one render picks
    ReverbEngine engine;
    // Rendered in place: output up to the current block, input still to come after it.
    std::vector<float> left, right;
    Fnv hash;
    Deviation deviation;
};

// Renders a case through the engine in the portable variant and, in step with it, in each of
// `runs`' variants; fingerprints every render and keeps each variant's largest differences from
// the portable one. Returns the portable render's fingerprint.
uint64_t RenderCase(const Case& c, std::vector<CaseRun>& runs)
{
    // Kept for the whole render, so changes add up: a later change starts from the values left by
    // the earlier ones.
    test::Values v = test::Defaults();
    for (const auto& p : c.plain)
        v[p.first] = RevPlainToNormalized(p.first, p.second);
    const int n = static_cast<int>(kSeconds * c.sampleRate);
    CaseRun reference;
    // Holds pointers into `runs`, so that vector must not grow or shrink while the render goes on.
    std::vector<CaseRun*> all = {&reference};
    for (CaseRun& r : runs)
        all.push_back(&r);
    for (CaseRun* r : all) {
        test::Prepare(r->engine, v, c.sampleRate);
        // The same seeds for every run, so differences come from the render and not from the
        // input. Left and right use different seeds to keep the channels distinct.
        r->left = Program(n, c.sampleRate, 11);
        r->right = Program(n, c.sampleRate, 23);
    }
    // Copied before the first block, as the render works in place; a mono case is checked against
    // it at the end.
    const std::vector<float> untouched = reference.right;
    size_t nextChange = 0;
    for (int start = 0; start < n; start += c.blockSize) {
        // A change takes effect at the first block that starts at or after its time. The freeze at
        // 0.5 s is sample 24000, and with blocks of 512 it lands at 24064. The loop lets several
        // changes fall due at the same block.
        while (nextChange < c.changes.size() && start >= c.changes[nextChange].atSeconds * c.sampleRate) {
            for (const auto& p : c.changes[nextChange].plain)
                v[p.first] = RevPlainToNormalized(p.first, p.second);
            for (CaseRun* r : all) {
                // Settings are rebuilt from the full set of values, and the coefficients are
                // updated afterwards so that they match before the next block is rendered.
                r->engine.settings = BuildReverbSettings(v.data());
                r->engine.updateCoefficients();
            }
            ++nextChange;
        }
        // The last block may be short: 120000 samples in blocks of 512 leave 192.
        const int len = n - start < c.blockSize ? n - start : c.blockSize;
        for (CaseRun* r : all) {
            ReverbEngine& e = r->engine;
            float* buffers[2] = {r->left.data() + start, r->right.data() + start};
            if (r->variant < 0)
                e.render(buffers, c.channels, len);
            else
                e.renderVariant(r->variant, buffers, c.channels, len);
            // The order left, right, three meters, spectrum is part of the recorded hashes. In
            // mono the right buffer is left out, being no output.
            r->hash.f32(r->left.data() + start, len);
            if (c.channels >= 2)
                r->hash.f32(r->right.data() + start, len);
            r->hash.f64(e.tailDb());
            r->hash.f64(e.inputLevelDb());
            r->hash.f64(e.outputLevelDb());
            r->hash.f32(e.spectrum(), ReverbEngine::kAnalyserBands);
        }
        // Compared block by block, once all engines have rendered the same stretch: the meters and
        // the spectrum are read from the engine's current state and could not be matched up after
        // the loop.
        const ReverbEngine& ref = reference.engine;
        for (CaseRun& r : runs) {
            Deviation& d = r.deviation;
            const ReverbEngine& e = r.engine;
            // Covers the right channel in mono too, where both buffers should still hold the same
            // input and so add no difference.
            for (int i = start; i < start + len; ++i)
                d.audio = std::max({d.audio, std::fabs(static_cast<double>(r.left[i]) - reference.left[i]),
                                    std::fabs(static_cast<double>(r.right[i]) - reference.right[i])});
            d.meterDb = std::max({d.meterDb, std::fabs(e.tailDb() - ref.tailDb()),
                                  std::fabs(e.inputLevelDb() - ref.inputLevelDb()),
                                  std::fabs(e.outputLevelDb() - ref.outputLevelDb())});
            for (int b = 0; b < ReverbEngine::kAnalyserBands; ++b)
                d.spectrum = std::max(d.spectrum, std::fabs(static_cast<double>(e.spectrum()[b]) - ref.spectrum()[b]));
        }
    }
    // A mono render must not write to the second buffer, although it is passed a pointer to it.
    // The bytes are compared over the full length, for the portable run as well.
    if (c.channels < 2) {
        for (CaseRun* r : all)
            EXPECT_EQ(std::memcmp(untouched.data(), r->right.data(), untouched.size() * sizeof(float)), 0);
    }
    return reference.hash.h;
}

// The variants that fuse multiply-adds (AVX2, AVX-512) stay within rounding of the portable
// render: the output within 1e-6 of full scale (-120 dB) through noise, decay, the soft clip,
// freeze and settings changes, every meter within 1e-5 dB, the spectrum within 0.001 (the
// analyser's float32 sections round differently once fused). The AVX variant runs the portable
// arithmetic in wider registers: the same bits.
void ExpectWithinRounding(const Case& c, uint64_t portable, const CaseRun& r)
{
    // Turns -1 into the variant number that render picks, so that the right rule below applies and
    // messages name the real variant.
    const int variant = r.variant < 0 ? ReverbEngine::bestRenderVariant() : r.variant;
    // Variants 0 and 1 must match bit for bit, meters and spectrum included; from 2 on only the
    // limits below apply.
    if (variant <= 1) {
        EXPECT_EQ(r.hash.h, portable) << c.name << " variant " << variant;
    }
    EXPECT_LE(r.deviation.audio, 1e-6) << c.name << " variant " << variant;
    EXPECT_LE(r.deviation.meterDb, 1e-5) << c.name << " variant " << variant;
    EXPECT_LE(r.deviation.spectrum, 0.001) << c.name << " variant " << variant;
    // Printed on success too, which shows how much of each limit is used up.
    std::printf("%s variant %d: audio %.3g, meters %.3g dB, spectrum %.3g\n", c.name, variant, r.deviation.audio,
                r.deviation.meterDb, r.deviation.spectrum);
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class RevGolden : public ::testing::TestWithParam<Case> {};

// The portable render has the recorded bits; the one render picks stays within rounding of it.
TEST_P(RevGolden, EngineOutputHasTheRecordedBits)
{
    const Case& c = GetParam();
    std::vector<CaseRun> runs(1);
    runs[0].variant = -1;
    const uint64_t got = RenderCase(c, runs);
    // The message gives the new hash in hex, in the form the table uses.
    EXPECT_EQ(got, c.hash) << c.name << " 0x" << std::hex << got;
    ExpectWithinRounding(c, got, runs[0]);
}

INSTANTIATE_TEST_SUITE_P(Table, RevGolden, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The variants narrower than the widest one this processor has (that one runs above) on a few
// of the cases. renderVariant runs the widest variant it has in place of a missing one, which
// would only compare that path with itself.
TEST(RevGoldenVariants, EveryInstructionSetStaysWithinRoundingOfThePortableRender)
{
    const int best = ReverbEngine::bestRenderVariant();
    // Variant 0 is the reference and the best one runs in the suite above, so a variant in between
    // exists only from best = 2 on.
    if (best < 2)
        GTEST_SKIP() << "no variant between the portable and the widest one on this processor";
    for (const Case& c : Cases()) {
        const std::string name = c.name;
        // These names must match the table. They cover stereo and mono, blocks of 512, 100, 1 and
        // 480 samples, and settings changes during the stream.
        if (name != "defaults48" && name != "everythingOn44mono" && name != "extremeSmall" &&
            name != "changesMidStream")
            continue;
        // With best = 3 there are two runs, for variants 1 and 2, stored at indices 0 and 1.
        std::vector<CaseRun> runs(static_cast<size_t>(best - 1));
        for (int variant = 1; variant < best; ++variant)
            runs[variant - 1].variant = variant;
        const uint64_t portable = RenderCase(c, runs);
        EXPECT_EQ(portable, c.hash) << c.name;
        for (const CaseRun& r : runs)
            ExpectWithinRounding(c, portable, r);
    }
}

// The processor core: parameter queues, 32- and 64-bit audio, meter points.
class AllValues : public RevParamInput {
public:
    // Parameter id and normalized value, one queue for each entry.
    std::vector<std::pair<int32_t, double>> values;
    int32_t queueCount() const override { return static_cast<int32_t>(values.size()); }
    int32_t queueId(int32_t q) const override { return values[q].first; }
    int32_t pointCount(int32_t) const override { return 1; }
    // The single point of a queue sits at offset 0, so the value is given for the start of the
    // block.
    bool point(int32_t q, int32_t, int32_t& offset, double& value) const override
    {
        offset = 0;
        value = values[q].second;
        return true;
    }
};

class HashSink : public RevOutputSink {
public:
    // Not owned, and must be set before the first point arrives, as addPoint uses it unchecked.
    Fnv* h = nullptr;
    void addPoint(int32_t id, double value) override
    {
        // The id is hashed along with the value, so a point sent under another id, in another
        // order or one time more changes the fingerprint.
        h->bytes(&id, sizeof id);
        h->f64(value);
    }
};

// The processor's render limited to instruction-set variant `variant`; `audio`, when given,
// receives the output pair.
template <typename Sample>
uint64_t RenderCore(double sr, int block, int variant, std::vector<float>* audio = nullptr)
{
    RevProcessorCore core;
    // Set before the first block, so that the whole render runs under the same limit.
    core.limitRenderVariant(variant);
    core.setupProcessing(sr, block);
    core.setActive(true);
    const int n = static_cast<int>(kSeconds * sr);
    const std::vector<float> srcL = Program(n, sr, 5), srcR = Program(n, sr, 9);
    std::vector<Sample> inL(block), inR(block), outL(block), outR(block);
    // These pointers are taken once for all blocks, so the four vectors must keep their size.
    // Input and output are separate buffers here, unlike in the engine test.
    const Sample* in[2] = {inL.data(), inR.data()};
    Sample* out[2] = {outL.data(), outR.data()};
    Fnv h;
    HashSink sink;
    sink.h = &h;
    int blockIndex = 0;
    for (int start = 0; start < n; start += block, ++blockIndex) {
        // New for each block: a parameter gets a queue only in the blocks that change it.
        AllValues params;
        if (blockIndex == 10)
            for (const auto& p : EverythingOn())
                params.values.push_back({p.first, RevPlainToNormalized(p.first, p.second)});
        // Already normalized, between 0.2 and 0.69. Blocks 3, 10 and 17 send 0.23, 0.30 and 0.37,
        // so block 10 carries the size together with the settings pushed above.
        if (blockIndex % 7 == 3)  // automation of the size every few blocks
            params.values.push_back({kRevSize, 0.2 + 0.01 * (blockIndex % 50)});
        // Counted in blocks, so the time depends on the format: sample 76800 (1.6 s, the loud
        // passage) at 48000 Hz with 512, but 19200 (about 0.44 s, the opening noise) at 44100 Hz
        // with 128.
        if (blockIndex == 150)
            params.values.push_back({kRevFreeze, 1.0});
        if (blockIndex == 200)
            params.values.push_back({kRevFreeze, 0.0});
        const int len = n - start < block ? n - start : block;
        for (int i = 0; i < len; ++i) {
            inL[i] = static_cast<Sample>(srcL[start + i]);
            inR[i] = static_cast<Sample>(srcR[start + i]);
        }
        RevBlock b;
        b.params = &params;
        b.output = &sink;
        b.numSamples = len;
        b.hasInputBus = b.hasOutputBus = true;
        b.inputChannels = b.outputChannels = 2;
        // Only the pointers for the sample type in use are set.
        if constexpr (sizeof(Sample) == 4) {
            b.in32 = in;
            b.out32 = out;
        } else {
            b.in64 = in;
            b.out64 = out;
        }
        core.process(b);
        for (int i = 0; i < len; ++i) {
            // Narrowed to float before hashing, so that the 32- and 64-bit renders can be compared
            // by their hashes. The samples go in interleaved, left first, and `audio` gets the
            // same order.
            const float l = static_cast<float>(outL[i]), r = static_cast<float>(outR[i]);
            h.f32(&l, 1);
            h.f32(&r, 1);
            if (audio) {
                audio->push_back(l);
                audio->push_back(r);
            }
        }
    }
    return h.h;
}

TEST(RevGoldenCore, ProcessorOutputHasTheRecordedBits)
{
    struct CoreCase {
        double sr;
        int block;
        uint64_t hash;
    };
    const CoreCase cases[] = {{48000.0, 512, QELMAR_REV_HASH(0xcca5287de7ac0855ull, 0x67a32312c31aa23dull)},
                              {44100.0, 128, QELMAR_REV_HASH(0x550c16b4f195b892ull, 0xefcc73cca90661adull)}};
    for (const CoreCase& c : cases) {
        std::vector<float> portable, widest;
        const uint64_t got32 = RenderCore<float>(c.sr, c.block, 0, &portable);
        EXPECT_EQ(got32, c.hash) << c.sr << " 0x" << std::hex << got32;
        // The 64-bit path gets the same float input widened, and its output is narrowed again, so
        // it must give the very same hash, meter points included.
        EXPECT_EQ(RenderCore<double>(c.sr, c.block, 0), got32) << c.sr;
        // The widest variant within rounding of the portable one (as the engine's).
        RenderCore<float>(c.sr, c.block, ReverbEngine::bestRenderVariant(), &widest);
        // Stops the test on a mismatch, because the loop below indexes both vectors by the
        // portable one's size.
        ASSERT_EQ(widest.size(), portable.size());
        double worst = 0.0;
        for (size_t i = 0; i < portable.size(); ++i)
            worst = std::max(worst, std::fabs(static_cast<double>(widest[i]) - portable[i]));
        EXPECT_LE(worst, 1e-6) << c.sr;
    }
}

}  // namespace
}  // namespace qelmar::reverb
