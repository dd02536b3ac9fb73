// Module factory shared by every plug-in module.
#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ipluginbase.h"

namespace qelmar {

using CreateFunc = Steinberg::FUnknown* (*)(void*);

struct PluginClasses {
    const char* name;           // processor name; the controller's is name + " Controller"
    const char* subCategories;  // "Fx|EQ", "Fx|Spatial", "Fx|Dynamics"
    const Steinberg::FUID* processorUid;
    const Steinberg::FUID* controllerUid;
    CreateFunc createProcessor;
    CreateFunc createController;
};

// The module's one factory: created on the first call, a new reference on each later one.
Steinberg::IPluginFactory* ModuleFactory(const PluginClasses& classes);

// ControllerUID: the processor's words with the last one plus one.
constexpr Steinberg::uint32 ControllerLastWord(Steinberg::uint32 processorLast)
{
    return processorLast + 1u;
}

}  // namespace qelmar

// What the module tells the update check about itself.
struct PluginIdentity {
    const char* id;    // "qelmar-eq"; also names the preset folder
    const char* name;  // display name
    const char* version;
};

// Defines ProcessorUID and ControllerUID of a plug-in from four 32-bit words.
#define QELMAR_CLASS_UIDS(w1, w2, w3, w4)                                                                              \
    static const ::Steinberg::FUID ProcessorUID(w1, w2, w3, w4);                                                       \
    static const ::Steinberg::FUID ControllerUID(w1, w2, w3, ::qelmar::ControllerLastWord(w4))
