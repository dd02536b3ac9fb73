// Every module through the real binary: factory, classes, buses, sample sizes, views, and audio
// against the same processor core run natively.
#include "tests/host/test_host.h"

#include "public.sdk/source/vst/hosting/module.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <limits>
#include <gtest/gtest.h>

#include "compressor/comp_processor_core.h"
#include "eq/eq_params.h"
#include "eq/eq_processor_core.h"
#include "maximizer/max_processor_core.h"
#include "framework/plugin/denormals.h"
#include "reverb/rev_processor_core.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <type_traits>

using namespace Steinberg;
using namespace Steinberg::Vst;
using qelmar::test::ParamPoint;
using qelmar::test::Plugin;

namespace {

// One row of kModules and the parameter of every test below, so each test body runs once per
// module in a plug-in instance or factory it loads itself.
struct ModuleCase {
    // Doubles as the bundle name and as a key: Settings, CoreRender and the recorded hashes
    // compare against it, and it becomes the test name's suffix.
    const char* module;
    // The processor class must carry exactly this name, and the controller class this name
    // followed by " Controller".
    const char* name;
    const char* subCategories;
};

// A new row also needs a hash in the recorded table, and a branch in Settings and CoreRender:
// CoreRender sends any name it doesn't match to the reverb core.
const ModuleCase kModules[] = {
    {"qelmar_eq", "Qelmar EQ", "Fx|EQ"},
    {"qelmar_rev", "Qelmar Reverb", "Fx|Spatial"},
    {"qelmar_comp", "Qelmar Compressor", "Fx|Dynamics"},
    {"qelmar_max", "Qelmar Maximizer", "Fx|Dynamics"},
};

class ModuleTest : public ::testing::TestWithParam<ModuleCase> {};

// Checks the class records alone; no component is created. The order matters, since the processor
// is expected first and the controller second.
TEST_P(ModuleTest, FactoryDescribesTwoClasses)
{
    std::string error;
    auto module = VST3::Hosting::Module::create(qelmar::test::BundlePath(GetParam().module), error);
    ASSERT_TRUE(module) << error;
    const auto& factory = module->getFactory();
    const auto info = factory.info();
    EXPECT_EQ(info.vendor(), "Studio Qelmar");
    EXPECT_TRUE(info.flags() & PFactoryInfo::kUnicode);

    auto classes = factory.classInfos();
    // ASSERT rather than EXPECT, because the two index operations that follow need both entries to
    // exist.
    ASSERT_EQ(classes.size(), 2u);
    const auto& proc = classes[0];
    const auto& ctrl = classes[1];
    EXPECT_EQ(proc.category(), kVstAudioEffectClass);
    EXPECT_EQ(proc.name(), GetParam().name);
    EXPECT_EQ(proc.subCategoriesString(), GetParam().subCategories);
    EXPECT_EQ(proc.version(), "0.1.0");
    EXPECT_EQ(proc.sdkVersion(), "VST 3.8.1");
    EXPECT_EQ(proc.cardinality(), PClassInfo::kManyInstances);
    // Tells hosts that processor and controller may run apart from each other, so the two can't
    // rely on sharing memory.
    EXPECT_EQ(proc.classFlags(), static_cast<uint32>(kDistributable));
    EXPECT_EQ(proc.vendor(), "Studio Qelmar");  // empty in the record, the factory's applies

    EXPECT_EQ(ctrl.category(), kVstComponentControllerClass);
    EXPECT_EQ(ctrl.name(), std::string(GetParam().name) + " Controller");
    EXPECT_EQ(ctrl.subCategoriesString(), "");
    EXPECT_EQ(ctrl.classFlags(), 0u);
    EXPECT_EQ(ctrl.version(), "0.1.0");

    // ControllerUID: the processor's words with the last one plus one.
    const auto& p = proc.ID().data();
    const auto& c = ctrl.ID().data();
    // Reads one 32-bit word of a class ID. Going through FUID and to4Int gives the same words on
    // every platform, while the raw byte order of a TUID depends on how the SDK is built.
    auto word = [](const VST3::UID::TUID& t, int i) {
        FUID f = FUID::fromTUID(t);
        uint32 w[4];
        f.to4Int(w[0], w[1], w[2], w[3]);
        return w[i];
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(word(p, i), word(c, i));
    // Unsigned arithmetic: a last word of 0x10 in the processor's ID expects 0x11 in the
    // controller's, and 0xFFFFFFFF would wrap to 0 without carrying into the third word.
    EXPECT_EQ(word(p, 3) + 1u, word(c, 3));
}

TEST_P(ModuleTest, FactoryIsSharedAndCounted)
{
    std::string error;
    auto module = VST3::Hosting::Module::create(qelmar::test::BundlePath(GetParam().module), error);
    ASSERT_TRUE(module) << error;
    // Despite its name this is a smart pointer to the factory, not a function; it keeps its own
    // reference for the length of the test.
    auto getFactory = module->getFactory().get();
    ASSERT_TRUE(getFactory);
    // A second GetPluginFactory through the module's export gives the same object.
    IPluginFactory* again = nullptr;
    getFactory->queryInterface(IPluginFactory::iid, reinterpret_cast<void**>(&again));
    EXPECT_EQ(again, getFactory.get());
    // A successful queryInterface adds a reference that the caller must give back. The check is
    // needed because a failed EXPECT above doesn't end the test.
    if (again)
        again->release();
}

TEST_P(ModuleTest, BusesAndSampleSizes)
{
    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath(GetParam().module), error);
    ASSERT_TRUE(plugin) << error;
    auto* comp = plugin->component();
    auto* proc = plugin->processor();
    BusInfo info{};
    // Read before any setBusArrangements call, so this is the name the bus starts out with. The
    // checks further down use the change of name to tell whether an arrangement was applied.
    ASSERT_EQ(comp->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(VST3::StringConvert::convert(info.name), "Stereo In");
    ASSERT_EQ(comp->getBusInfo(kAudio, kOutput, 0, info), kResultOk);

    EXPECT_EQ(proc->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(proc->canProcessSampleSize(kSample64), kResultTrue);
    // kSample32 is 0 and kSample64 is 1, so 2 is the first value that names no sample size.
    EXPECT_EQ(proc->canProcessSampleSize(2), kResultFalse);

    // The compressor is left out because it also has a sidechain input, while the calls here
    // describe a single input bus.
    if (std::string(GetParam().module) != "qelmar_comp") {
        SpeakerArrangement st = SpeakerArr::kStereo, mono = SpeakerArr::kMono, five = SpeakerArr::k51;
        SpeakerArrangement two[2] = {st, st};
        // Four refusals: mono into stereo, two inputs, no output at all, and matching 5.1 on both
        // sides. The third passes a null array with a count of 0, which must not be read.
        EXPECT_EQ(proc->setBusArrangements(&mono, 1, &st, 1), kResultFalse);
        EXPECT_EQ(proc->setBusArrangements(two, 2, &st, 1), kResultFalse);
        EXPECT_EQ(proc->setBusArrangements(&st, 1, nullptr, 0), kResultFalse);
        EXPECT_EQ(proc->setBusArrangements(&five, 1, &five, 1), kResultFalse);
        // The name is still the initial one, so none of the refused calls has touched the bus.
        ASSERT_EQ(comp->getBusInfo(kAudio, kInput, 0, info), kResultOk);
        EXPECT_EQ(VST3::StringConvert::convert(info.name), "Stereo In");
        // Stereo to stereo is the layout already in place, yet accepting it sets the buses up
        // anew, which shows in the shorter names "In" and "Out".
        EXPECT_EQ(proc->setBusArrangements(&st, 1, &st, 1), kResultOk);
        ASSERT_EQ(comp->getBusInfo(kAudio, kInput, 0, info), kResultOk);
        EXPECT_EQ(VST3::StringConvert::convert(info.name), "In");
        ASSERT_EQ(comp->getBusInfo(kAudio, kOutput, 0, info), kResultOk);
        EXPECT_EQ(VST3::StringConvert::convert(info.name), "Out");
        EXPECT_EQ(proc->setBusArrangements(&mono, 1, &mono, 1), kResultOk);
        EXPECT_EQ(plugin->channels(kInput, 0), 1);
    }
}

TEST_P(ModuleTest, CreateViewOnlyForEditor)
{
    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath(GetParam().module), error);
    ASSERT_TRUE(plugin) << error;
    auto* ctrl = plugin->controller();
    // The name is matched exactly: null, a capital letter and an empty string each give no view.
    EXPECT_EQ(ctrl->createView(nullptr), nullptr);
    EXPECT_EQ(ctrl->createView("Editor"), nullptr);
    EXPECT_EQ(ctrl->createView(""), nullptr);
    IPlugView* a = ctrl->createView("editor");
    IPlugView* b = ctrl->createView("editor");
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    // Each view comes back with a reference owned by the caller, so both are released below while
    // the plug-in is still loaded. The null checks there cover a failed EXPECT.
    EXPECT_NE(a, b);  // a new editor each call
    if (a)
        a->release();
    if (b)
        b->release();
}

// Everything a host reads about the parameters and the processor, as text: info of every
// parameter, its texts and plain values at a set of points, text read back, and the processor's
// buses, latency and tail. Its hash is recorded per module: any change shows as a mismatch, and
// QELMAR_DUMP_DIR keeps the text for a diff.
std::string HostView(Plugin& plugin)
{
    std::string out;
    char line[512];
    // Formats one entry into the shared buffer and appends it; snprintf cuts an entry at 511
    // characters. Strings are passed as c_str() of temporaries, which live until the end of the
    // full call, so the pointers must not be kept.
    auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        out += line;
    };
    auto* ctrl = plugin.controller();
    const int32 count = ctrl->getParameterCount();
    add("count %d\n", count);
    // Inputs for the text parser: empty, not a number, plain and negative numbers, numbers with
    // units or a "k" suffix, an exponent, "nan" and switch words. Adding, removing or reordering
    // one changes every module's hash.
    const char* texts[] = {"",    "abc",   "0",      "-3",    "12",  "0.5", "1.5k", "250 Hz",
                           "2 s", "40 ms", "-12 dB", "100 %", "1e9", "nan", "On",   "Off"};
    for (int32 i = 0; i < count; ++i) {
        ParameterInfo info{};
        // A failure is written into the text instead of failing here, so it too shows up as a
        // changed hash.
        if (ctrl->getParameterInfo(i, info) != kResultOk) {
            add("info %d failed\n", i);
            continue;
        }
        // Seventeen significant digits are enough to tell any two doubles apart, so even a change
        // in the last bit of a default alters the hash.
        add("id %u title '%s' short '%s' units '%s' steps %d default %.17g unit %d flags %d\n", info.id,
            VST3::StringConvert::convert(info.title).c_str(), VST3::StringConvert::convert(info.shortTitle).c_str(),
            VST3::StringConvert::convert(info.units).c_str(), info.stepCount, info.defaultNormalizedValue, info.unitId,
            info.flags);
        std::vector<double> points = {0.0, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0};
        if (!(info.flags & ParameterInfo::kIsList))  // a list's texts are only defined in 0..1
            points.insert(points.end(), {-0.5, 1.5});
        // Adds every step of a stepped parameter: stepCount 3 gives 0, 1/3, 2/3 and 1. With
        // stepCount 0 the loop runs once and adds a second 0.0, the conditional avoiding a
        // division by zero. From 64 steps on nothing is added.
        for (int32 k = 0; k <= info.stepCount && info.stepCount < 64; ++k)
            points.push_back(info.stepCount ? static_cast<double>(k) / info.stepCount : 0.0);
        for (double n : points) {
            String128 text{};
            const tresult r = ctrl->getParamStringByValue(info.id, n, text);
            // Starts outside the normalized range 0..1, so a parse that fails without writing a
            // value is recorded as -1.
            ParamValue back = -1.0;
            // Feeds back the text just produced, which records how far a value survives the trip
            // to text and back at the precision shown to the user.
            const tresult rb = ctrl->getParamValueByString(info.id, text, back);
            add("  %.4f -> %d '%s' plain %.17g back %d %.17g\n", n, r, VST3::StringConvert::convert(text).c_str(),
                ctrl->normalizedParamToPlain(info.id, n), rb, back);
        }
        for (double plain : {-1e9, -60.0, -1.0, 0.0, 0.5, 1.0, 3.0, 100.0, 1000.0, 20000.0, 1e9})
            add("  plain %.17g -> %.17g\n", plain, ctrl->plainParamToNormalized(info.id, plain));
        for (const char* t : texts) {
            ParamValue n = -1.0;
            const std::u16string wide = VST3::StringConvert::convert(t);
            // getParamValueByString takes a pointer to mutable characters, so the text is copied
            // into a buffer of its own and the terminating zero is added by hand.
            std::vector<TChar> buffer(wide.begin(), wide.end());
            buffer.push_back(0);
            const tresult r = ctrl->getParamValueByString(info.id, buffer.data(), n);
            add("  '%s' -> %d %.17g\n", t, r, n);
        }
    }
    auto* comp = plugin.component();
    for (MediaType type : {kAudio, kEvent})
        for (BusDirection dir : {kInput, kOutput}) {
            const int32 buses = comp->getBusCount(type, dir);
            for (int32 b = 0; b < buses; ++b) {
                BusInfo bus{};
                comp->getBusInfo(type, dir, b, bus);
                SpeakerArrangement arr = 0;
                // Only audio buses have a speaker arrangement. Event buses record kResultFalse and
                // 0 instead, which keeps the entry's format the same for both types.
                const tresult r = type == kAudio ? plugin.processor()->getBusArrangement(dir, b, arr) : kResultFalse;
                add("bus %d %d %d '%s' channels %d type %d flags %u arr %d %llx\n", type, dir, b,
                    VST3::StringConvert::convert(bus.name).c_str(), bus.channelCount, bus.busType, bus.flags, r,
                    static_cast<unsigned long long>(arr));
            }
        }
    add("latency %u tail %u\n", plugin.processor()->getLatencySamples(), plugin.processor()->getTailSamples());
    return out;
}

uint64_t Fnv1a(const std::string& text)
{
    // Each byte is xored in before the multiplication, which wraps modulo 2^64, so the result
    // depends on the order of the bytes as well as their values. Bytes are taken as unsigned char
    // because a signed char would be sign-extended and change the hash for non-ASCII text.
    uint64_t h = 1469598103934665603ull;
    for (unsigned char c : text)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

TEST_P(ModuleTest, HostViewOfParametersAndBusesStaysAsRecorded)
{
    struct Recorded {
        const char* module;
        uint64_t hash;
    };
    // These cover the whole text, the line added after start included. After an intended change,
    // the new value is the one in the failure message.
    const Recorded recorded[] = {
        {"qelmar_eq", 0x554a08a56e4afdc4ull},
        {"qelmar_rev", 0x21805e218c2b4b2dull},
        {"qelmar_comp", 0xe097ccc7ceb6ebb6ull},
        {"qelmar_max", 0x03bf7410762d5da7ull},
    };
    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath(GetParam().module), error);
    ASSERT_TRUE(plugin) << error;
    // Taken before start, so its latency and tail are those of a plug-in not yet set up; the pair
    // appended below is read while it is running at 48 kHz.
    std::string view = HostView(*plugin);
    ASSERT_TRUE(plugin->start(48000.0, 512));
    view += "started: ";
    char line[64];
    std::snprintf(line, sizeof line, "latency %u tail %u\n", plugin->processor()->getLatencySamples(),
                  plugin->processor()->getTailSamples());
    view += line;
    plugin->stop();
    // Written before the comparison, so the text is there when the hash doesn't match. Binary mode
    // keeps the file byte for byte what was hashed, without newline translation.
    if (const char* dir = std::getenv("QELMAR_DUMP_DIR")) {
        if (FILE* f = std::fopen((std::string(dir) + "/" + GetParam().module + ".txt").c_str(), "wb")) {
            std::fwrite(view.data(), 1, view.size(), f);
            std::fclose(f);
        }
    }
    for (const Recorded& r : recorded) {
        if (std::string(r.module) == GetParam().module) {
            // Prints the actual hash in hexadecimal, the notation of the table.
            EXPECT_EQ(Fnv1a(view), r.hash) << std::hex << Fnv1a(view);
        }
    }
}

// A host may ask for the text of any value; out-of-range and NaN values read as the nearest end.
TEST_P(ModuleTest, TextOfAnyValueIsSafe)
{
    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath(GetParam().module), error);
    ASSERT_TRUE(plugin) << error;
    auto* ctrl = plugin->controller();
    // Just outside 0..1, far outside it, and NaN, for which every ordered comparison is false, so
    // a clamp built from comparisons may let it through.
    const double odd[] = {-0.5, 1.5, -1e300, 1e300, std::numeric_limits<double>::quiet_NaN()};
    for (int32 i = 0; i < ctrl->getParameterCount(); ++i) {
        ParameterInfo info{};
        ASSERT_EQ(ctrl->getParameterInfo(i, info), kResultOk);
        for (double v : odd) {
            String128 text{};
            EXPECT_NO_THROW(ctrl->getParamStringByValue(info.id, v, text)) << "id " << info.id << " value " << v;
        }
    }
}

// Indexed [channel][sample]. A vector of these is a list of blocks in NoiseBlocks and CoreRender,
// but a list of input buses in Process.
template <typename T>
using Planar = std::vector<std::vector<T>>;

// Settings that make every effect change the signal audibly.
std::vector<ParamPoint> Settings(const std::string& module)
{
    // The band is switched on as well as given a gain, so that the gain has something to act on.
    // All values are normalized, 0..1.
    if (module == "qelmar_eq")
        return {{qelmar::eq::EqBandOnId(1), 0, 1.0}, {qelmar::eq::EqBandGainId(1), 0, 0.95}};
    if (module == "qelmar_comp")
        return {{qelmar::compressor::kCompThreshold, 0, 0.3}, {qelmar::compressor::kCompRatio, 0, 0.8}};
    if (module == "qelmar_max")
        return {{qelmar::maximizer::kMaxGain, 0, 0.5}};
    // CoreRender's reverb branch ignores parameters, so a point added here would reach the module
    // but not the core, and the two renders would part.
    return {};  // the reverb's defaults are wet
}

// Stereo noise blocks (different channels), the same for both paths.
template <typename T>
std::vector<Planar<T>> NoiseBlocks(int blocks, int n)
{
    // A fixed seed makes every call return the same sequence, so the 32-bit and 64-bit runs get
    // the same signal.
    uint32_t x = 12345;
    std::vector<Planar<T>> out(static_cast<size_t>(blocks), Planar<T>(2, std::vector<T>(static_cast<size_t>(n))));
    for (auto& b : out)
        for (auto& ch : b)
            for (T& v : ch) {
                x = x * 1664525u + 1013904223u;
                // The top 24 bits are scaled to -0.5 up to just below 0.5. The first x is
                // 87628868, giving 342300 after the shift and a sample of about -0.4796. With 24
                // bits each value is exact in float as well as in double.
                v = static_cast<T>(0.5 * (static_cast<double>(x >> 8) / 8388608.0 - 1.0));
            }
    return out;
}

// The same blocks through the processor core the module wraps, linked into this program.
template <typename T>
std::vector<Planar<T>> CoreRender(const std::string& module, const std::vector<Planar<T>>& blocks, int n,
                                  const std::vector<ParamPoint>& settings)
{
    const qelmar::ScopedNoDenormals noDenormals;  // as the module's process does
    std::vector<Planar<T>> outs(blocks.size(), Planar<T>(2, std::vector<T>(static_cast<size_t>(n))));
    const std::vector<T> zeros(static_cast<size_t>(n), T(0));
    // The block sequence common to all cores: begin, parameters on the first block only, then
    // process. It mirrors ExpectModuleMatchesCore, which sends the settings with block 0, and one
    // core runs through all blocks so that its state carries over.
    auto run = [&](auto&& begin, auto&& set, auto&& process) {
        for (size_t k = 0; k < blocks.size(); ++k) {
            begin();
            if (k == 0)
                for (const ParamPoint& pt : settings)
                    set(pt.id, pt.value);
            const T* in[2] = {blocks[k][0].data(), blocks[k][1].data()};
            T* out[2] = {outs[k][0].data(), outs[k][1].data()};
            process(in, out);
        }
    };
    if (module == "qelmar_eq") {
        auto core = std::make_unique<qelmar::eq::EqProcessorCore>();
        core->setupProcessing(48000.0, n);
        core->setActive(true);
        run([&] { core->beginBlock(); }, [&](uint32 id, double v) { core->setParameter(id, v); },
            [&](const T* const* in, T* const* out) { core->process(in, 2, out, 2, n, true); });
    } else if (module == "qelmar_comp") {
        auto core = std::make_unique<qelmar::compressor::CompProcessorCore>();
        core->setup(48000.0, n);
        core->activate();
        // Both channels point at the same zero buffer, which is fine as it is only read.
        const T* sc[2] = {zeros.data(), zeros.data()};  // the host's silent sidechain bus
        run([&] { core->beginBlock(); }, [&](uint32 id, double v) { core->setParameter(id, v); },
            [&](const T* const* in, T* const* out) {
                qelmar::compressor::CompBuses<T> b;
                b.in = in;
                b.inChannels = 2;
                b.out = out;
                b.outChannels = 2;
                b.sidechain = sc;
                b.sidechainChannels = 2;
                core->process(b, n, true);
            });
    } else if (module == "qelmar_max") {
        auto core = std::make_unique<qelmar::maximizer::MaxProcessorCore>();
        core->setup(48000.0, n);
        core->activate();
        run([&] { core->beginBlock(); }, [&](uint32 id, double v) { core->setParameter(id, v); },
            [&](const T* const* in, T* const* out) {
                qelmar::maximizer::MaxBuses<T> b;
                b.hasInput = b.hasOutput = true;
                b.in = in;
                b.inChannels = 2;
                b.out = out;
                b.outChannels = 2;
                core->process(b, n);
            });
    } else {
        auto core = std::make_unique<qelmar::reverb::RevProcessorCore>();
        core->setupProcessing(48000.0, n);
        core->setActive(true);
        // This core gets no begin call and no parameters here; it runs on its defaults.
        run([] {}, [](uint32, double) {},
            [&](const T* const* in, T* const* out) {
                qelmar::reverb::RevBlock b;
                b.numSamples = n;
                b.hasInputBus = b.hasOutputBus = true;
                b.inputChannels = b.outputChannels = 2;
                // Must be decided at compile time: the block has separate float and double
                // pointers, and the assignments of the other branch wouldn't compile for this T.
                if constexpr (std::is_same_v<T, float>) {
                    b.in32 = in;
                    b.out32 = out;
                } else {
                    b.in64 = in;
                    b.out64 = out;
                }
                core->process(b);
            });
    }
    return outs;
}

// This overload and the next give the template below one name for both sample types; the type of
// the buffers picks process32 or process64.
tresult Process(Plugin& p, const std::vector<Planar<float>>& in, Planar<float>& out, int32 n,
                const std::vector<ParamPoint>& changes)
{
    return p.process32(in, out, n, changes);
}

tresult Process(Plugin& p, const std::vector<Planar<double>>& in, Planar<double>& out, int32 n,
                const std::vector<ParamPoint>& changes)
{
    return p.process64(in, out, n, changes);
}

// The module renders what its processor core renders natively (to float rounding), and that
// is neither silence nor the input.
template <typename T>
void ExpectModuleMatchesCore(const std::string& module, int32 sampleSize)
{
    // sampleSize must agree with T, kSample32 with float and kSample64 with double, since Process
    // chooses the call by T alone. A failed ASSERT leaves only this function, so the caller still
    // goes on to the other size.
    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath(module), error);
    ASSERT_TRUE(plugin) << error;
    const int n = 512;
    ASSERT_TRUE(plugin->start(48000.0, n, sampleSize));
    const auto settings = Settings(module);
    const auto blocks = NoiseBlocks<T>(4, n);
    const auto expected = CoreRender<T>(module, blocks, n, settings);
    double maxDiff = 0.0, changed = 0.0, energy = 0.0;
    for (size_t k = 0; k < blocks.size(); ++k) {
        Planar<T> out;
        // The braces wrap one block as the single input bus. Settings go in with the first block
        // only, as in CoreRender.
        ASSERT_EQ(Process(*plugin, {blocks[k]}, out, n, k == 0 ? settings : std::vector<ParamPoint>{}), kResultOk);
        ASSERT_EQ(out.size(), 2u);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i) {
                const double v = out[c][i], e = expected[k][c][i];
                // Has to come before the maximum: std::max(maxDiff, NaN) keeps maxDiff, so a NaN
                // from the module would otherwise go unnoticed.
                ASSERT_TRUE(std::isfinite(v));
                maxDiff = std::max(maxDiff, std::fabs(v - e));
                changed = std::max(changed, std::fabs(e - static_cast<double>(blocks[k][c][i])));
                energy += e * e;
            }
        // The core gets no matching call, so if an empty block moved the module's state on, the
        // next block would differ from the expected one. The output has already been compared by
        // now.
        EXPECT_EQ(Process(*plugin, {blocks[k]}, out, 0, {}), kResultOk);  // an empty block
    }
    plugin->stop();
    EXPECT_LE(maxDiff, 1e-6) << "module and native core differ";
    // Guards against a match that proves nothing, as when both sides pass the signal through. At
    // least one sample must move by more than 0.01.
    EXPECT_GT(changed, 0.01) << "the settings leave the input unchanged";
    // The sum runs over 4 blocks of 2 channels with 512 samples, 4096 in all, so 1.0 corresponds
    // to an RMS level of about 0.016.
    EXPECT_GT(energy, 1.0) << "the render is silent";
}

TEST_P(ModuleTest, RendersWhatTheNativeCoreRendersInBothSampleSizes)
{
    {
        SCOPED_TRACE("32-bit");
        ExpectModuleMatchesCore<float>(GetParam().module, kSample32);
    }
    {
        SCOPED_TRACE("64-bit");
        ExpectModuleMatchesCore<double>(GetParam().module, kSample64);
    }
}

// A rate outside 8 kHz..768 kHz is refused and leaves the last setup in force.
TEST_P(ModuleTest, RefusesAbsurdSampleRates)
{
    const int32_t n = 256;
    // One input bus with two channels of n samples.
    std::vector<std::vector<std::vector<float>>> in(1, std::vector<std::vector<float>>(2, std::vector<float>(n)));
    uint32_t seed = 7;
    for (auto& ch : in[0])
        for (float& v : ch) {
            seed = seed * 1664525u + 1013904223u;
            v = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        }
    // Renders with a newly loaded plug-in, with or without the refused rates in between, so that
    // the two results can be compared. An ASSERT in here returns from the lambda, not from the
    // test.
    auto render = [&](bool probe, std::vector<std::vector<float>>& out, int32& latency) {
        std::string error;
        auto plugin = Plugin::Load(qelmar::test::BundlePath(GetParam().module), error);
        ASSERT_TRUE(plugin) << error;
        ASSERT_TRUE(plugin->start(48000.0, n));
        // setupProcessing may only be called while the component is inactive, so the plug-in is
        // set up at 48 kHz and stopped before the probes.
        plugin->stop();
        if (probe) {
            // 7999 and 768001 lie one outside each limit. 4.9e-324 is the smallest positive
            // double, which a mere test for above zero would accept, and NaN fails every ordered
            // comparison, so it is refused only if the check asks whether the rate is inside the
            // range.
            const double rates[] = {1e11, 4.9e-324, 0.0, -48000.0, 7999.0, 768001.0,
                                    std::numeric_limits<double>::quiet_NaN(),
                                    std::numeric_limits<double>::infinity()};
            for (double rate : rates) {
                ProcessSetup setup{kRealtime, kSample32, n, rate};
                EXPECT_EQ(plugin->processor()->setupProcessing(setup), kResultFalse) << rate;
            }
        }
        // Activated directly instead of through start(), which is given a rate, so the render
        // rests on whatever setup the probes have left.
        ASSERT_EQ(plugin->component()->setActive(true), kResultOk);
        plugin->processor()->setProcessing(true);
        out.assign(2, std::vector<float>(n));
        // The same input goes in four times and out holds the last block, 768 samples after the
        // start, when delayed or slowly building state has had time to show.
        for (int block = 0; block < 4; ++block)
            ASSERT_EQ(plugin->process32(in, out, n), kResultOk);
        latency = plugin->processor()->getLatencySamples();
        plugin->processor()->setProcessing(false);
        plugin->component()->setActive(false);
    };
    std::vector<std::vector<float>> plain, probed;
    // Different starting values, so two renders that both stop early can't pass as having equal
    // latency.
    int32 plainLatency = -1, probedLatency = -2;
    render(false, plain, plainLatency);
    render(true, probed, probedLatency);
    EXPECT_EQ(probedLatency, plainLatency);
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < n; ++i) {
            // Needed besides the equality below, since an infinity in both renders would compare
            // equal.
            ASSERT_TRUE(std::isfinite(probed[c][i])) << c << " " << i;
            // Exact, with no tolerance: both renders come from the same binary with the same input
            // and setup, unlike the comparison with the native core.
            ASSERT_EQ(probed[c][i], plain[c][i]) << c << " " << i;
        }
}

// Names each instance after its module instead of its index. GoogleTest requires these suffixes to
// be unique and made of letters, digits and underscores, which limits what a module may be called
// in kModules.
INSTANTIATE_TEST_SUITE_P(All, ModuleTest, ::testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.module); });

}  // namespace
