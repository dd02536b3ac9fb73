/*
 * Forms the controller side of the plug-in: it registers the parameters, follows the processor's
 * saved state and passes messages between editor and processor. Meter blocks arrive in notify and
 * are stored under meterMutex for the view to copy. In the other direction go the audition band
 * and whether an editor is open, the latter counted so that several editors act as one.
 */
#include "eq/module/eq_controller.h"

#include "eq/view/eq_editor.h"
#include "eq/module/eq_uids.h"
#include "update/update_check.h"
#include "framework/plugin/param_registry.h"

#include "eq/eq_params.h"
#include "eq/eq_state.h"
#include "framework/plugin/stream_io.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar::eq {
namespace {

ParamKind KindOf(int id)
{
    switch (EqParamClassOf(static_cast<uint32_t>(id))) {
    case EqParamClass::Switch:
        return ParamKind::Switch;
    case EqParamClass::Bypass:
        return ParamKind::Bypass;
    case EqParamClass::TypeList:
        return ParamKind::List;
    default:
        return ParamKind::Continuous;
    }
}

double DefaultOf(int id)
{
    return EqDefaultNormalized(static_cast<uint32_t>(id));
}

void Format(int id, double normalized, char* out, int size)
{
    EqKindFormat(EqParamValueKind(static_cast<uint32_t>(id)), normalized, out, static_cast<size_t>(size));
}

const char* ShapeName(int, int item)
{
    return EqFilterTypeName(item);
}

// Keys of the registered ids, in registration order.
const char* const* EqTitles()
{
    // Static, because titles points into keys and the parameter table is given those pointers;
    // neither may vanish when the function returns.
    static char keys[kEqParamCount][64];
    static const char* titles[kEqParamCount];
    for (int i = 0; i < kEqParamCount; ++i) {
        EqParamKey(EqRegisteredIds[i], keys[i], sizeof keys[i]);
        titles[i] = keys[i];
    }
    return titles;
}

// Each continuous value converted and read by its kind.
const ParamValueHooks kValueHooks{
    [](int id, double n) { return EqKindToPlain(EqParamValueKind(static_cast<uint32_t>(id)), n); },
    [](int id, double plain) { return EqKindToNormalized(EqParamValueKind(static_cast<uint32_t>(id)), plain); },
    [](int id, const char* text, double& n) {
        return EqKindFromString(EqParamValueKind(static_cast<uint32_t>(id)), text, n);
    },
};

}  // namespace

EqController::EqController() : meterBlock(InitialMeterBlock()) {}

// The cast picks one base as the path to FUnknown, which is reachable through more than one. The
// caller owns the new object's first reference.
FUnknown* EqController::createInstance(void*)
{
    return static_cast<IEditController*>(new EqController);
}

tresult PLUGIN_API EqController::initialize(FUnknown* context)
{
    tresult result = EditController::initialize(context);
    // On failure no parameters are registered and no update check is started.
    if (result != kResultOk)
        return result;
    static const char* const* titles = EqTitles();
    RegisterParamTable(parameters, ParamTable{nullptr, titles, kEqParamCount, KindOf, DefaultOf, Format,
                                              EqRegisteredIds, &kValueHooks, ShapeName});
    StartUpdateCheck(kIdentity.id, kIdentity.name, kIdentity.version);
    return kResultOk;
}

// Mirrors a processor state in the controller's parameters. All bytes are read and checked before
// the first parameter is set, so a refused stream changes nothing.
tresult PLUGIN_API EqController::setComponentState(IBStream* stream)
{
    if (!stream)
        return kResultFalse;
    uint8 bytes[kEqStateBytes];
    if (ReadUpTo(stream, bytes, 4) != 4)
        return kResultFalse;
    const int count = EqStateValueCount(ReadInt32Le(bytes));
    // The version decides how much to read: version 3 takes 8 * 84 = 672 more bytes. The largest
    // count, 100, just fills the buffer.
    if (count == 0 || ReadUpTo(stream, bytes + 4, 8 * count) != 8 * count)
        return kResultFalse;
    EqStateValues values;
    if (EqReadState(bytes, 4 + 8 * static_cast<size_t>(count), values) != EqStateError::None)
        return kResultFalse;
    for (int i = 0; i < values.count; ++i)
        setParamNormalized(EqStateIds[i], values.values[i]);
    return kResultOk;
}

tresult PLUGIN_API EqController::notify(IMessage* message)
{
    if (!message)
        return kInvalidArgument;
    const char* id = message->getMessageID();
    if (!id || std::strcmp(id, kEqMeterMessageId) != 0)
        return kResultFalse;
    IAttributeList* attrs = message->getAttributes();
    if (!attrs)
        return kResultFalse;
    const void* data = nullptr;
    uint32 size = 0;
    // The size must match exactly, since the block is copied byte for byte over meterBlock.
    if (attrs->getBinary(kEqMeterAttrKey, data, size) != kResultOk || !data || size != kMeterBlockBytes)
        return kResultFalse;
    // Held over both the copy and the flag, so the view never sees a half-written block marked as
    // fresh.
    std::lock_guard<std::mutex> lock(meterMutex);
    std::memcpy(&meterBlock, data, kMeterBlockBytes);
    meterFresh = true;
    return kResultOk;
}

void EqController::sendAudition(int32_t band)
{
    // owned takes over the reference from allocateMessage, so the message is released on each way
    // out.
    IPtr<IMessage> message = owned(allocateMessage());
    if (!message)
        return;
    message->setMessageID(kEqAuditionMessageId);
    IAttributeList* attributes = message->getAttributes();
    if (!attributes)
        return;
    attributes->setInt(kEqAuditionAttrKey, band);
    sendMessage(message);
}

// The base class connects first, as the message needs a peer to go to.
tresult PLUGIN_API EqController::connect(IConnectionPoint* other)
{
    const tresult result = ControllerBase::connect(other);
    if (result == kResultOk && openEditors > 0)
        sendEditorOpen(true);
    return result;
}

void EqController::editorOpened(bool open)
{
    if (open) {
        {
            std::lock_guard<std::mutex> lock(meterMutex);
            // Cleared before the processor is told, so that a spectrum from an earlier editor is
            // not shown as current.
            meterBlock.binCount = 0;
        }
        // Two editors opening send one message. Closing the first sends none, closing the second
        // sends the off message, and a further close is ignored because the count is already 0.
        if (++openEditors == 1)
            sendEditorOpen(true);
    } else if (openEditors > 0 && --openEditors == 0) {
        sendEditorOpen(false);
    }
}

void EqController::sendEditorOpen(bool open)
{
    IPtr<IMessage> message = owned(allocateMessage());
    if (!message)
        return;
    message->setMessageID(kEqEditorMessageId);
    IAttributeList* attributes = message->getAttributes();
    if (!attributes)
        return;
    // Sent as exactly 1 or 0, the only values the processor's notify accepts.
    attributes->setInt(kEqEditorAttrKey, open ? 1 : 0);
    sendMessage(message);
}

IPlugView* EqController::createEditor()
{
    return new EqEditor(this);
}

}  // namespace qelmar::eq
