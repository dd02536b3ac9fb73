/*
 * Exports the entry point through which a host obtains the factory for the processor and
 * controller classes.
 */
#include "maximizer/module/max_controller.h"
#include "maximizer/module/max_processor.h"
#include "maximizer/module/max_uids.h"

#include "pluginterfaces/base/ipluginbase.h"

using namespace Steinberg;

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // Built on the first call and kept for the module's lifetime, so later calls hand over the
    // same description.
    static const qelmar::PluginClasses classes{"Qelmar Maximizer",
                                               "Fx|Dynamics",
                                               &qelmar::maximizer::ProcessorUID,
                                               &qelmar::maximizer::ControllerUID,
                                               qelmar::CreateProcessor<qelmar::maximizer::MaxProcessor>,
                                               qelmar::maximizer::MaxController::createInstance};
    return qelmar::ModuleFactory(classes);
}
