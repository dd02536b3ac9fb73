#include "comp_controller.h"

#include "editor_shell.h"
#include "comp_uids.h"
#include "update_check.h"

using namespace Steinberg;

namespace qelmar {

FUnknown* CompController::createInstance(void*)
{
    return static_cast<Vst::IEditController*>(new CompController);
}

tresult PLUGIN_API CompController::initialize(FUnknown* context)
{
    const tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    StartUpdateCheck(kIdentity.id, kIdentity.name, kIdentity.version);
    return kResultOk;
}

IPlugView* CompController::createEditor()
{
    // The plug-in's own view replaces this plain one.
    return new PlainEditor(this, VSTGUI::CColor(10, 10, 11, 255), "Qelmar Compressor");
}

}  // namespace qelmar
