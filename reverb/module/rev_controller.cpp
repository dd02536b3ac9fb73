#include "rev_controller.h"

#include "editor_shell.h"
#include "rev_uids.h"
#include "update_check.h"

using namespace Steinberg;

namespace qelmar {

FUnknown* RevController::createInstance(void*)
{
    return static_cast<Vst::IEditController*>(new RevController);
}

tresult PLUGIN_API RevController::initialize(FUnknown* context)
{
    const tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    StartUpdateCheck(kIdentity.id, kIdentity.name, kIdentity.version);
    return kResultOk;
}

IPlugView* RevController::createEditor()
{
    // The plug-in's own view replaces this plain one.
    return new PlainEditor(this, VSTGUI::CColor(10, 10, 11, 255), "Qelmar Reverb");
}

}  // namespace qelmar
