// Every module through the real binary: factory, classes, buses, sample sizes, views, audio.
#include "test_host.h"

#include "public.sdk/source/vst/hosting/module.h"
#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "public.sdk/source/vst/utility/stringconvert.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Steinberg;
using namespace Steinberg::Vst;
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
    if (a || b) {
        EXPECT_NE(a, b);  // a new editor each call
    }
    if (a)
        a->release();
    if (b)
        b->release();
}

TEST_P(ModuleTest, ProcessesBothSampleSizesAndEmptyBlocks)
{
    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath(GetParam().module), error);
    ASSERT_TRUE(plugin) << error;
    for (int32 size : {kSample32, kSample64}) {
        ASSERT_TRUE(plugin->start(48000.0, 512, size));
        const int n = 512;
        for (int block = 0; block < 4; ++block) {
            if (size == kSample32) {
                std::vector<std::vector<std::vector<float>>> in(1, std::vector<std::vector<float>>(2, std::vector<float>(n)));
                for (int i = 0; i < n; ++i)
                    in[0][0][i] = in[0][1][i] = 0.25f * std::sin(0.05f * (block * n + i));
                std::vector<std::vector<float>> out;
                EXPECT_EQ(plugin->process32(in, out, n), kResultOk);
                ASSERT_EQ(out.size(), 2u);
                for (float v : out[0])
                    ASSERT_TRUE(std::isfinite(v));
                EXPECT_EQ(plugin->process32(in, out, 0), kResultOk);
            } else {
                std::vector<std::vector<std::vector<double>>> in(1, std::vector<std::vector<double>>(2, std::vector<double>(n, 0.1)));
                std::vector<std::vector<double>> out;
                EXPECT_EQ(plugin->process64(in, out, n), kResultOk);
                ASSERT_EQ(out.size(), 2u);
                for (double v : out[1])
                    ASSERT_TRUE(std::isfinite(v));
            }
        }
        plugin->stop();
    }
}

INSTANTIATE_TEST_SUITE_P(All, ModuleTest, ::testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param.module); });

}  // namespace
