/*
 * Keeps the host-facing parameter values and links them to the processor and the editor.
 * initialize registers the table and the hidden MIDI parameters, then applies the user default;
 * setComponentState later overwrites values from the processor's saved state. Both write through
 * the base class, while a set through this class's own setParamNormalized also forwards a new
 * learn target to the processor as a message. Incoming MIDI controllers reach the plug-in as
 * changes of the hidden parameters.
 */
#include "reverb/module/rev_controller.h"
#include "reverb/view/rev_editor.h"
#include "framework/plugin/stream_io.h"
#include "reverb/module/rev_uids.h"
#include "update/update_check.h"
#include "reverb/module/rev_processor.h"

#include "framework/plugin/param_registry.h"
#include "reverb/rev_params.h"
#include "reverb/rev_processor_core.h"
#include "reverb/rev_state.h"
#include "reverb/view/rev_view_model.h"

#include "base/source/fstring.h"
#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstmessage.h"

#include <cmath>
#include <cstdio>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar::reverb {
namespace {

// Titles of ids 0..226: the keys, empty for the learn target and the learned controller.
const char* const* RevTitles()
{
    // Static, because the returned pointer has to stay valid after the call.
    static const char* titles[kRevParamCount];
    for (int i = 0; i < kRevParamCount; ++i)
        titles[i] = RevParamTitle(i);
    return titles;
}

ParamKind KindOf(int id)
{
    switch (RevParamRoleOf(id)) {
    case RevParamRole::Bypass:
        return ParamKind::Bypass;
    case RevParamRole::ReadOnly:
        return ParamKind::Meter;
    default:
        return ParamKind::Continuous;
    }
}

double DefaultOf(int id)
{
    // Bypass is answered before the table is consulted, so its default is off whatever its row
    // says.
    if (RevParamRoleOf(id) == RevParamRole::Bypass)
        return 0.0;
    const ParamRow& row = kRevParams[id];
    return RowToNormalized(row, row.defaultValue);
}

}  // namespace

FUnknown* RevController::createInstance(void*)
{
    // The cast picks one path to FUnknown, which the controller inherits through several
    // interfaces. The caller receives the first reference.
    return static_cast<IEditController*>(new RevController);
}

tresult PLUGIN_API RevController::initialize(FUnknown* context)
{
    tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    // Filled once, on the first controller's initialization, and shared by later instances.
    static const char* const* titles = RevTitles();
    RegisterParamTable(parameters, ParamTable{kRevParams, titles, kRevParamCount, KindOf, DefaultOf, nullptr});
    // Hidden parameters the MIDI controllers are mapped to (never automated or saved).
    for (int32 cc = 0; cc < kRevMidiCcParamCount; ++cc) {
        char name[32];
        std::snprintf(name, sizeof name, "MIDI CC %d", static_cast<int>(cc));
        String title(name);
        // Converts in place from UTF-8; text16 below needs the wide form.
        title.toWideString(kCP_Utf8);
        parameters.addParameter(title.text16(), nullptr, 0, 0.0, ParameterInfo::kIsHidden,
                                static_cast<ParamID>(kRevMidiCcParamFirst + cc));
    }
    // A new instance starts from the user default, as its processor does.
    std::vector<double> start;
    // On false the registered defaults stand. Read-only values are skipped, and the base-class
    // call keeps this start from sending a learn message.
    if (RevStartingValues(start)) {
        for (int id = 0; id < kRevParamCount; ++id)
            if (RevIsEditable(id))
                EditController::setParamNormalized(static_cast<ParamID>(id), start[static_cast<size_t>(id)]);
    }
    StartUpdateCheck(kIdentity.id, kIdentity.name, kIdentity.version);
    return kResultOk;
}

tresult PLUGIN_API RevController::setComponentState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    uint8_t bytes[kRevStateMaxSize];
    // Reads at most the buffer's size, so a longer stream is cut off there and a shorter one
    // yields a smaller size.
    const int32 size = ReadUpTo(state, bytes, static_cast<int32>(sizeof bytes));
    int32_t ids[kRevStateV2ValueCount];
    double values[kRevStateV2ValueCount];
    const RevStatePrefix prefix = RevReadStatePrefix(bytes, static_cast<size_t>(size), ids, values);
    // A state that breaks off still restores what could be read: with 10 readable values those 10
    // are set, and the result is kResultFalse.
    for (int i = 0; i < prefix.count; ++i)
        EditController::setParamNormalized(static_cast<ParamID>(ids[i]), values[i]);
    return prefix.complete ? kResultOk : kResultFalse;
}

tresult PLUGIN_API RevController::setParamNormalized(ParamID id, ParamValue value)
{
    const tresult result = EditController::setParamNormalized(id, value);
    // Sent only once the base class has accepted the value, and read back from the parameter so
    // the processor gets what was actually stored.
    if (id == static_cast<ParamID>(kRevLearnTarget) && result == kResultOk)
        sendLearnTarget(getParamNormalized(id));
    return result;
}

void RevController::sendLearnTarget(ParamValue value)
{
    // NaN and infinity are dropped before the value is turned into a parameter id.
    if (!std::isfinite(value))
        return;
    // owned takes over the reference that allocateMessage returns, so the message is released on
    // every path out.
    IPtr<IMessage> message = owned(allocateMessage());
    if (!message)
        return;
    message->setMessageID(kRevLearnMessageId);
    IAttributeList* attributes = message->getAttributes();
    if (!attributes)
        return;
    attributes->setInt(kRevLearnTargetAttr, RevLearnTargetId(value));
    sendMessage(message);
}

tresult PLUGIN_API RevController::getMidiControllerAssignment(int32 busIndex, int16 channel,
                                                              CtrlNumber midiControllerNumber, ParamID& id)
{
    // Controller numbers stop at 127, which leaves out the SDK's extra numbers for aftertouch
    // (128) and pitch bend (129).
    if (busIndex != 0 || channel < 0 || channel > 15 || midiControllerNumber < 0 || midiControllerNumber > 127)
        return kResultFalse;
    // The channel is checked but not used: controller 7 maps to kRevMidiCcParamFirst + 7 on all 16
    // channels.
    id = static_cast<ParamID>(kRevMidiCcParamFirst + midiControllerNumber);
    return kResultTrue;
}

IPlugView* RevController::createEditor()
{
    return new RevEditor(this);
}

}  // namespace qelmar::reverb
