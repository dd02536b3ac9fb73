/*
 * Exports the function through which a VST 3 host obtains the plug-in's factory, pairing the
 * processor and controller classes with their ids, name and category.
 */
#include "compressor/module/comp_controller.h"
#include "compressor/module/comp_processor.h"
#include "compressor/module/comp_uids.h"

#include "pluginterfaces/base/ipluginbase.h"

using namespace Steinberg;

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // Static, so it is built on the first call and stays valid for the life of the module.
    static const qelmar::PluginClasses classes{"Qelmar Compressor",
                                               "Fx|Dynamics",
                                               &qelmar::compressor::ProcessorUID,
                                               &qelmar::compressor::ControllerUID,
                                               qelmar::CreateProcessor<qelmar::compressor::CompProcessor>,
                                               qelmar::compressor::CompController::createInstance};
    return qelmar::ModuleFactory(classes);
}
