// Every module through the real binary: factory, classes, buses, sample sizes, views, and audio
// against the same processor core run natively.
#include "test_host.h"

#include "public.sdk/source/vst/hosting/module.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <gtest/gtest.h>

#include "comp_processor_core.h"
#include "eq_params.h"
#include "eq_processor_core.h"
#include "max_processor_core.h"
#include "plugin/denormals.h"
#include "rev_processor_core.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <type_traits>

using namespace Steinberg;
using namespace Steinberg::Vst;
using qelmar::test::ParamPoint;
using qelmar::test::Plugin;

namespace {

struct ModuleCase {
    const char* module;
    const char* name;
    const char* subCategories;
};

const ModuleCase kModules[] = {
    {"qelmar_eq", "Qelmar EQ", "Fx|EQ"},
    {"qelmar_rev", "Qelmar Reverb", "Fx|Spatial"},
    {"qelmar_comp", "Qelmar Compressor", "Fx|Dynamics"},
    {"qelmar_max", "Qelmar Maximizer", "Fx|Dynamics"},
};

class ModuleTest : public ::testing::TestWithParam<ModuleCase> {};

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
    ASSERT_EQ(classes.size(), 2u);
    const auto& proc = classes[0];
    const auto& ctrl = classes[1];
    EXPECT_EQ(proc.category(), kVstAudioEffectClass);
    EXPECT_EQ(proc.name(), GetParam().name);
    EXPECT_EQ(proc.subCategoriesString(), GetParam().subCategories);
    EXPECT_EQ(proc.version(), "0.1.0");
    EXPECT_EQ(proc.sdkVersion(), "VST 3.8.1");
    EXPECT_EQ(proc.cardinality(), PClassInfo::kManyInstances);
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
    auto word = [](const VST3::UID::TUID& t, int i) {
        FUID f = FUID::fromTUID(t);
        uint32 w[4];
        f.to4Int(w[0], w[1], w[2], w[3]);
        return w[i];
    };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(word(p, i), word(c, i));
    EXPECT_EQ(word(p, 3) + 1u, word(c, 3));
}

TEST_P(ModuleTest, FactoryIsSharedAndCounted)
{
    std::string error;
    auto module = VST3::Hosting::Module::create(qelmar::test::BundlePath(GetParam().module), error);
    ASSERT_TRUE(module) << error;
    auto getFactory = module->getFactory().get();
    ASSERT_TRUE(getFactory);
    // A second GetPluginFactory through the module's export gives the same object.
    IPluginFactory* again = nullptr;
    getFactory->queryInterface(IPluginFactory::iid, reinterpret_cast<void**>(&again));
    EXPECT_EQ(again, getFactory.get());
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
    ASSERT_EQ(comp->getBusInfo(kAudio, kInput, 0, info), kResultOk);
    EXPECT_EQ(VST3::StringConvert::convert(info.name), "Stereo In");
    ASSERT_EQ(comp->getBusInfo(kAudio, kOutput, 0, info), kResultOk);

    EXPECT_EQ(proc->canProcessSampleSize(kSample32), kResultTrue);
    EXPECT_EQ(proc->canProcessSampleSize(kSample64), kResultTrue);
    EXPECT_EQ(proc->canProcessSampleSize(2), kResultFalse);

    if (std::string(GetParam().module) != "qelmar_comp") {
        SpeakerArrangement st = SpeakerArr::kStereo, mono = SpeakerArr::kMono, five = SpeakerArr::k51;
        SpeakerArrangement two[2] = {st, st};
        EXPECT_EQ(proc->setBusArrangements(&mono, 1, &st, 1), kResultFalse);
        EXPECT_EQ(proc->setBusArrangements(two, 2, &st, 1), kResultFalse);
        EXPECT_EQ(proc->setBusArrangements(&st, 1, nullptr, 0), kResultFalse);
        EXPECT_EQ(proc->setBusArrangements(&five, 1, &five, 1), kResultFalse);
        ASSERT_EQ(comp->getBusInfo(kAudio, kInput, 0, info), kResultOk);
        EXPECT_EQ(VST3::StringConvert::convert(info.name), "Stereo In");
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
    EXPECT_EQ(ctrl->createView(nullptr), nullptr);
    EXPECT_EQ(ctrl->createView("Editor"), nullptr);
    EXPECT_EQ(ctrl->createView(""), nullptr);
    IPlugView* a = ctrl->createView("editor");
    IPlugView* b = ctrl->createView("editor");
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_NE(a, b);  // a new editor each call
    if (a)
        a->release();
    if (b)
        b->release();
}

template <typename T>
using Planar = std::vector<std::vector<T>>;

// Settings that make every effect change the signal audibly.
std::vector<ParamPoint> Settings(const std::string& module)
{
    if (module == "qelmar_eq")
        return {{qelmar::EqBandOnId(1), 0, 1.0}, {qelmar::EqBandGainId(1), 0, 0.95}};
    if (module == "qelmar_comp")
        return {{qelmar::kCompThreshold, 0, 0.3}, {qelmar::kCompRatio, 0, 0.8}};
    if (module == "qelmar_max")
        return {{qelmar::kMaxGain, 0, 0.5}};
    return {};  // the reverb's defaults are wet
}

// Stereo noise blocks (different channels), the same for both paths.
template <typename T>
std::vector<Planar<T>> NoiseBlocks(int blocks, int n)
{
    uint32_t x = 12345;
    std::vector<Planar<T>> out(static_cast<size_t>(blocks), Planar<T>(2, std::vector<T>(static_cast<size_t>(n))));
    for (auto& b : out)
        for (auto& ch : b)
            for (T& v : ch) {
                x = x * 1664525u + 1013904223u;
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
        auto core = std::make_unique<qelmar::EqProcessorCore>();
        core->setupProcessing(48000.0, n);
        core->setActive(true);
        run([&] { core->beginBlock(); }, [&](uint32 id, double v) { core->setParameter(id, v); },
            [&](const T* const* in, T* const* out) { core->process(in, 2, out, 2, n, true); });
    } else if (module == "qelmar_comp") {
        auto core = std::make_unique<qelmar::CompProcessorCore>();
        core->setup(48000.0, n);
        core->activate();
        const T* sc[2] = {zeros.data(), zeros.data()};  // the host's silent sidechain bus
        run([&] { core->beginBlock(); }, [&](uint32 id, double v) { core->setParameter(id, v); },
            [&](const T* const* in, T* const* out) {
                qelmar::CompBuses<T> b;
                b.in = in;
                b.inChannels = 2;
                b.out = out;
                b.outChannels = 2;
                b.sidechain = sc;
                b.sidechainChannels = 2;
                core->process(b, n, true);
            });
    } else if (module == "qelmar_max") {
        auto core = std::make_unique<qelmar::MaxProcessorCore>();
        core->setup(48000.0, n);
        core->activate();
        run([&] { core->beginBlock(); }, [&](uint32 id, double v) { core->setParameter(id, v); },
            [&](const T* const* in, T* const* out) {
                qelmar::MaxBuses<T> b;
                b.hasInput = b.hasOutput = true;
                b.in = in;
                b.inChannels = 2;
                b.out = out;
                b.outChannels = 2;
                core->process(b, n);
            });
    } else {
        auto core = std::make_unique<qelmar::RevProcessorCore>();
        core->setupProcessing(48000.0, n);
        core->setActive(true);
        run([] {}, [](uint32, double) {},
            [&](const T* const* in, T* const* out) {
                qelmar::RevBlock b;
                b.numSamples = n;
                b.hasInputBus = b.hasOutputBus = true;
                b.inputChannels = b.outputChannels = 2;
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
        ASSERT_EQ(Process(*plugin, {blocks[k]}, out, n, k == 0 ? settings : std::vector<ParamPoint>{}), kResultOk);
        ASSERT_EQ(out.size(), 2u);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i) {
                const double v = out[c][i], e = expected[k][c][i];
                ASSERT_TRUE(std::isfinite(v));
                maxDiff = std::max(maxDiff, std::fabs(v - e));
                changed = std::max(changed, std::fabs(e - static_cast<double>(blocks[k][c][i])));
                energy += e * e;
            }
        EXPECT_EQ(Process(*plugin, {blocks[k]}, out, 0, {}), kResultOk);  // an empty block
    }
    plugin->stop();
    EXPECT_LE(maxDiff, 1e-6) << "module and native core differ";
    EXPECT_GT(changed, 0.01) << "the settings leave the input unchanged";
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

INSTANTIATE_TEST_SUITE_P(All, ModuleTest, ::testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.module); });

}  // namespace
