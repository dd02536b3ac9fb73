/*
 * Exports the entry point a host calls after loading the module. The factory it returns ties the
 * processor and controller identifiers to their creation functions, so the host can make both
 * halves of the plug-in.
 */
#include "reverb/module/rev_controller.h"
#include "reverb/module/rev_processor.h"
#include "reverb/module/rev_uids.h"

#include "pluginterfaces/base/ipluginbase.h"

using namespace Steinberg;

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    static const qelmar::PluginClasses classes{"Qelmar Reverb",
                                               "Fx|Spatial",
                                               &qelmar::reverb::ProcessorUID,
                                               &qelmar::reverb::ControllerUID,
                                               qelmar::CreateProcessor<qelmar::reverb::RevProcessor>,
                                               qelmar::reverb::RevController::createInstance};
    return qelmar::ModuleFactory(classes);
}
