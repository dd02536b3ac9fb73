/*
 * Builds the module's single class factory and registers a processor class and a controller class
 * with it. The first call reads the given PluginClasses and fills static descriptions; a call that
 * finds gPluginFactory already set ignores its argument and hands out one more reference.
 */
#include "framework/plugin/plugin_factory.h"

#include "public.sdk/source/main/pluginfactory.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <string>

using namespace Steinberg;

namespace qelmar {
namespace {

const char kVendor[] = "Studio Qelmar";
const char kUrl[] = "https://qelmar.studio";
const char kEmail[] = "mailto:support@qelmar.studio";
const char kVersion[] = "0.1.0";
const char kSdkVersion[] = "VST 3.8.1";

}  // namespace

IPluginFactory* ModuleFactory(const PluginClasses& c)
{
    if (gPluginFactory) {
        // Each caller releases its own reference, so the shared object needs one more for each
        // pointer handed out.
        gPluginFactory->addRef();
        return gPluginFactory;
    }
    static const PFactoryInfo factoryInfo(kVendor, kUrl, kEmail, PFactoryInfo::kUnicode);
    gPluginFactory = new CPluginFactory(factoryInfo);

    static const PClassInfo2 processorClass = [&c] {
        TUID cid;
        c.processorUid->toTUID(cid);
        return PClassInfo2(cid, PClassInfo::kManyInstances, kVstAudioEffectClass, c.name, Vst::kDistributable,
                           c.subCategories, "", kVersion, kSdkVersion);
    }();
    gPluginFactory->registerClass(&processorClass, c.createProcessor);

    // Has to come before controllerClass, whose initialiser reads this text.
    static const std::string controllerName = std::string(c.name) + " Controller";
    static const PClassInfo2 controllerClass = [&c] {
        TUID cid;
        c.controllerUid->toTUID(cid);
        return PClassInfo2(cid, PClassInfo::kManyInstances, kVstComponentControllerClass, controllerName.c_str(), 0, "",
                           "", kVersion, kSdkVersion);
    }();
    gPluginFactory->registerClass(&controllerClass, c.createController);
    return gPluginFactory;
}

}  // namespace qelmar
