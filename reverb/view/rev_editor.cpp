#include "reverb/view/rev_editor.h"

#include "framework/ui/controller_port.h"
#include "reverb/view/rev_view.h"

#ifdef _WIN32
#include <objbase.h>
#endif

namespace qelmar::reverb {

RevEditor::RevEditor(Steinberg::Vst::EditController* controller)
    : EditorShell(controller, VSTGUI::CColor(10, 10, 11, 255))
{}

bool PLUGIN_API RevEditor::open(void* parent, const VSTGUI::PlatformType& platformType)
{
    if (frame)
        return false;  // already open: this call initialized nothing
    if (EditorShell::open(parent, platformType))
        return true;
        // A failed open leaves nothing for close to balance.
#ifdef _WIN32
    if (comInitialized)
        CoUninitialize();
#endif
    comInitialized = false;
    return false;
}

void PLUGIN_API RevEditor::close()
{
    // The frame and its view go first: they may still use COM while they are destroyed.
    EditorShell::close();
#ifdef _WIN32
    if (comInitialized)
        CoUninitialize();
#endif
    comInitialized = false;
}

DesignView* RevEditor::createPluginView(const VSTGUI::CRect& rect)
{
#ifdef _WIN32
    // Only a call that succeeded (S_OK or S_FALSE) is balanced; a thread in another
    // apartment model keeps it.
    if (!comInitialized)
        comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
#endif
    return new RevView(rect, std::make_unique<ControllerPort>(controller));
}

void RevEditor::prepareView(DesignView* view)
{
    // Opening only reads: the user default is where the instance started (its controller and
    // processor), never something an editor writes.
    static_cast<RevView*>(view)->logic().prepare();
}

}  // namespace qelmar::reverb
