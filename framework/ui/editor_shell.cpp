/*
 * Sizes, opens and closes the window the editors share. The size rule runs in the constructor and
 * again in open; its result stays in openedSize, from which minimumSize derives the limit that
 * checkSizeConstraint applies. open builds the frame, gets the view from the derived class, and
 * gives it the logo and prepareView before it joins the frame.
 */
#include "framework/ui/editor_shell.h"

#include "framework/ui/logo.h"

#include "public.sdk/source/main/moduleinit.h"
#include "vstgui/lib/cframe.h"
#include "vstgui/lib/platform/platformfactory.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>

using namespace Steinberg;
using namespace VSTGUI;

namespace qelmar {
namespace {

// The fitted logo is a VSTGUI bitmap: drop it before VSTGUI shuts down at the last ExitDll.
const Steinberg::ModuleTerminator kReleaseLogo([] { ReleaseLogo(); }, Steinberg::DefaultModulePriority - 1);

}  // namespace

void ComputeEditorSize(int32_t& width, int32_t& height)
{
    RECT work{};
    // The work area leaves out the taskbar; when the query fails, the full primary screen stands
    // in for it.
    if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) {
        work.left = work.top = 0;
        work.right = GetSystemMetrics(SM_CXSCREEN);
        work.bottom = GetSystemMetrics(SM_CYSCREEN);
    }
    const EditorSize s = EditorSizeFor(work.right - work.left, work.bottom - work.top, std::getenv("QELMAR_SCALE"),
                                       std::getenv("QELMAR_W"), std::getenv("QELMAR_H"));
    width = s.width;
    height = s.height;
}

EditorShell::EditorShell(Vst::EditController* controller, const CColor& frameColor)
    : VSTGUIEditor(controller), controller(controller), frameColor(frameColor)
{
    // The rectangle is set before a window exists, so a size query ahead of open already gets a
    // usable size.
    ComputeEditorSize(openedSize.width, openedSize.height);
    ViewRect r(0, 0, openedSize.width, openedSize.height);
    setRect(r);
}

bool PLUGIN_API EditorShell::open(void* parent, const PlatformType& platformType)
{
    if (frame)
        return false;
    // The work area or the variables may differ from those at construction, so the size is worked
    // out afresh.
    ComputeEditorSize(openedSize.width, openedSize.height);
    ViewRect r(0, 0, openedSize.width, openedSize.height);
    setRect(r);
    const CRect rect(0, 0, openedSize.width, openedSize.height);
    frame = new CFrame(rect, this);
    frame->setBackgroundColor(frameColor);
    if (!frame->open(parent, platformType))
        return false;
    DesignView* view = createPluginView(rect);
    if (!view)
        return false;
    if (auto bitmap = getPlatformFactory().createBitmapFromMemory(EmbeddedLogo(), EmbeddedLogoSize()))
        view->setLogoBitmap(makeOwned<CBitmap>(bitmap));
    view->setWantsFocus(true);
    prepareView(view);
    frame->addView(view);
    frame->setFocusView(view);
    return true;
}

void PLUGIN_API EditorShell::close()
{
    if (!frame)
        return;
    // Closing also releases the frame, so the pointer must not be used afterwards; null lets open
    // run again.
    frame->close();
    frame = nullptr;
}

tresult PLUGIN_API EditorShell::checkSizeConstraint(ViewRect* rect)
{
    if (!rect)
        return kInvalidArgument;
    const EditorSize min = minimumSize();
    // Left and top stay fixed and each dimension grows on its own: with a minimum of 900 x 565,
    // 800 x 600 becomes 900 x 600.
    rect->right = rect->left + std::max(rect->getWidth(), min.width);
    rect->bottom = rect->top + std::max(rect->getHeight(), min.height);
    return kResultTrue;
}

tresult PLUGIN_API EditorShell::onSize(ViewRect* newSize)
{
    if (!newSize)
        return kResultFalse;
    // The frame follows the window the host gave; the minimum reaches the host through
    // checkSizeConstraint, and the view letter-boxes its design space into whatever it gets.
    return VSTGUIEditor::onSize(newSize);
}

}  // namespace qelmar
