/*
 * Gives the host the module's factory, built from one table that pairs the processor and
 * controller ids with the functions creating them.
 */
#include "eq/module/eq_controller.h"
#include "eq/module/eq_processor.h"
#include "eq/module/eq_uids.h"

#include "pluginterfaces/base/ipluginbase.h"

using namespace Steinberg;

SMTG_EXPORT_SYMBOL IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // Static, so that pointers into the table stay valid after this call.
    static const qelmar::PluginClasses classes{"Qelmar EQ",
                                               "Fx|EQ",
                                               &qelmar::eq::ProcessorUID,
                                               &qelmar::eq::ControllerUID,
                                               qelmar::CreateProcessor<qelmar::eq::EqProcessor>,
                                               qelmar::eq::EqController::createInstance};
    return qelmar::ModuleFactory(classes);
}
