#include "comp_controller.h"
#include "comp_processor.h"
#include "comp_uids.h"

#include "pluginterfaces/base/ipluginbase.h"

using namespace Steinberg;

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    static const qelmar::PluginClasses classes{"Qelmar Compressor", "Fx|Dynamics", &qelmar::ProcessorUID, &qelmar::ControllerUID,
                                               qelmar::CompProcessor::createInstance,
                                               qelmar::CompController::createInstance};
    return qelmar::ModuleFactory(classes);
}
