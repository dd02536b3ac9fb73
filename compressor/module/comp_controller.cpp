/*
 * Connects the compressor's parameters, saved state and meter messages to the host's edit
 * controller interface. Initialization registers the parameter table, which later state loads rely
 * on to set values by id. Meter messages are checked and then stored in a cache that the editor
 * can read at its own pace.
 */
#include "compressor/module/comp_controller.h"
#include "compressor/view/comp_editor.h"
#include "compressor/module/comp_uids.h"
#include "update/update_check.h"
#include "compressor/comp_params.h"
#include "compressor/comp_state.h"
#include "framework/plugin/stream_io.h"
#include "framework/plugin/param_registry.h"

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/vst/ivstmessage.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar::compressor {
namespace {

ParamKind KindOf(int id)
{
    switch (CompParamRoleOf(id)) {
    case CompParamRole::Switch:
        return ParamKind::Switch;
    case CompParamRole::Bypass:
        return ParamKind::Bypass;
    case CompParamRole::Meter:
        return ParamKind::Meter;
    default:
        return ParamKind::Continuous;
    }
}

}  // namespace

FUnknown* CompController::createInstance(void*)
{
    // The cast picks one base explicitly, since a class with several interfaces can reach FUnknown
    // by more than one path.
    return static_cast<IEditController*>(new CompController);
}

tresult PLUGIN_API CompController::initialize(FUnknown* context)
{
    // The base class must succeed first; on failure no parameters are registered and no update
    // check starts.
    tresult result = EditController::initialize(context);
    if (result != kResultOk)
        return result;
    RegisterParamTable(parameters,
                       ParamTable{kCompParams, kCompParamKeys, kCompParamCount, KindOf, nullptr, CompFormatValue});
    StartUpdateCheck(kIdentity.id, kIdentity.name, kIdentity.version);
    return kResultOk;
}

tresult PLUGIN_API CompController::setComponentState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    // Sized for one complete state, so anything after it in the stream is not used.
    uint8_t bytes[kCompStateSize];
    const int32 total = ReadUpTo(state, bytes, static_cast<int32>(kCompStateSize));
    double values[kCompWritableCount];
    // The number of bytes really read is passed on, which keeps the parser out of the unfilled
    // rest of the array. A wrong version gives a count of 0, and no parameter changes.
    const CompStatePrefix prefix = CompReadStatePrefix(bytes, static_cast<size_t>(total), values);
    // Values are applied as read: a stream that ends early keeps the ones before its end.
    for (int i = 0; i < prefix.count; ++i)
        setParamNormalized(static_cast<ParamID>(i), values[i]);
    return prefix.complete ? kResultOk : kResultFalse;
}

tresult PLUGIN_API CompController::notify(IMessage* message)
{
    if (!message)
        return kInvalidArgument;
    IAttributeList* attributes = message->getAttributes();
    if (!attributes)
        return kResultFalse;
    const void* data = nullptr;
    uint32 size = 0;
    if (attributes->getBinary(kCompMeterAttribute, data, size) != kResultOk)
        return kResultFalse;
    // Parsing into a local block means a refused message leaves the last good meters in the cache.
    CompMeterBlock block;
    if (!CompParseMeterMessage(message->getMessageID(), data, size, block))
        return kResultFalse;
    meters_.store(block);
    return kResultOk;
}

IPlugView* CompController::createEditor()
{
    return new CompEditor(this);
}

}  // namespace qelmar::compressor
