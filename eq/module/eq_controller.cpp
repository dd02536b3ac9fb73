#include "eq_controller.h"

#include "eq_editor.h"
#include "eq_uids.h"
#include "update_check.h"

#include "eq_params.h"
#include "eq_state.h"
#include "framework/plugin/stream_io.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/vstparameters.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar {
namespace {

void Widen(const char* text, TChar* out, int size)
{
    int i = 0;
    for (; i < size - 1 && text[i]; ++i)
        out[i] = static_cast<TChar>(static_cast<unsigned char>(text[i]));
    out[i] = 0;
}

// Number texts are ASCII; anything else cannot be part of a number.
void Narrow(const TChar* text, char* out, int size)
{
    int i = 0;
    for (; text && i < size - 1 && text[i]; ++i)
        out[i] = text[i] < 128 ? static_cast<char>(text[i]) : '?';
    out[i] = 0;
}

// One continuous equalizer value, converted and shown by its kind.
class MappedParam : public Parameter {
public:
    MappedParam(const TChar* title, ParamID id, int32 kind, ParamValue defaultNormalized)
        : Parameter(title, id, nullptr, defaultNormalized, 0, ParameterInfo::kCanAutomate), kind(kind)
    {
    }

    void toString(ParamValue normalized, String128 string) const SMTG_OVERRIDE
    {
        char text[64];
        EqKindFormat(kind, normalized, text, sizeof text);
        Widen(text, string, 128);
    }

    bool fromString(const TChar* string, ParamValue& normalized) const SMTG_OVERRIDE
    {
        char text[256];
        Narrow(string, text, sizeof text);
        return EqKindFromString(kind, text, normalized);
    }

    ParamValue toPlain(ParamValue normalized) const SMTG_OVERRIDE { return EqKindToPlain(kind, normalized); }
    ParamValue toNormalized(ParamValue plain) const SMTG_OVERRIDE { return EqKindToNormalized(kind, plain); }

    int32 kind;
};

}  // namespace

EqController::EqController() : meterBlock(InitialMeterBlock()) {}

FUnknown* EqController::createInstance(void*)
{
    return static_cast<IEditController*>(new EqController);
}

tresult PLUGIN_API EqController::initialize(FUnknown* context)
{
    tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    for (uint32_t id : EqRegisteredIds) {
        char key[64];
        EqParamKey(id, key, sizeof key);
        TChar title[64];
        Widen(key, title, 64);
        const double def = EqDefaultNormalized(id);
        switch (EqParamClassOf(id)) {
        case EqParamClass::Switch:
            parameters.addParameter(title, nullptr, 1, def, ParameterInfo::kCanAutomate, static_cast<int32>(id));
            break;
        case EqParamClass::Bypass:
            parameters.addParameter(title, nullptr, 1, def, ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass,
                                    static_cast<int32>(id));
            break;
        case EqParamClass::TypeList: {
            auto* list = new StringListParameter(title, id, nullptr,
                                                 ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
            for (int32_t t = 0; t < kEqFilterTypeCount; ++t) {
                String128 name;
                Widen(EqFilterTypeName(t), name, 128);
                list->appendString(name);
            }
            list->setNormalized(def);
            list->getInfo().defaultNormalizedValue = def;
            parameters.addParameter(list);
            break;
        }
        case EqParamClass::Mapped: {
            auto* p = new MappedParam(title, id, EqParamValueKind(id), def);
            p->setNormalized(def);
            parameters.addParameter(p);
            break;
        }
        case EqParamClass::None:
            break;
        }
    }
    StartUpdateCheck(kIdentity.id, kIdentity.name, kIdentity.version);
    return kResultOk;
}

tresult PLUGIN_API EqController::setComponentState(IBStream* stream)
{
    if (!stream)
        return kResultFalse;
    uint8 bytes[kEqStateBytes];
    if (ReadUpTo(stream, bytes, 4) != 4)
        return kResultFalse;
    const int count = EqStateValueCount(ReadInt32Le(bytes));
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
    if (attrs->getBinary(kEqMeterAttrKey, data, size) != kResultOk || !data || size != kMeterBlockBytes)
        return kResultFalse;
    std::lock_guard<std::mutex> lock(meterMutex);
    std::memcpy(&meterBlock, data, kMeterBlockBytes);
    meterFresh = true;
    return kResultOk;
}

void EqController::sendAudition(int32_t band)
{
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

IPlugView* EqController::createEditor() { return new EqEditor(this); }

}  // namespace qelmar
