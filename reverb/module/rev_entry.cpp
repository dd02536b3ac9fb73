#include "rev_controller.h"
#include "rev_processor.h"
#include "rev_uids.h"

#include "pluginterfaces/base/ipluginbase.h"

using namespace Steinberg;

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    static const qelmar::PluginClasses classes{"Qelmar Reverb", "Fx|Spatial", &qelmar::ProcessorUID, &qelmar::ControllerUID,
                                               qelmar::RevProcessor::createInstance,
                                               qelmar::RevController::createInstance};
    return qelmar::ModuleFactory(classes);
}
