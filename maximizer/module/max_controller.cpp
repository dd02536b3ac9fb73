/*
 * Registers the parameter table with the edit controller, takes over the processor's saved state
 * and opens the editor. Ids, roles and stream layout come from the same tables and readers the
 * processor uses, so both sides agree on them. initialize has to run before setComponentState,
 * since setParamNormalized can only reach registered parameters.
 */
#include "maximizer/module/max_controller.h"

#include "maximizer/view/max_editor.h"
#include "maximizer/max_params.h"
#include "maximizer/max_state.h"
#include "framework/plugin/stream_io.h"
#include "maximizer/module/max_uids.h"
#include "framework/plugin/param_registry.h"
#include "update/update_check.h"

#include "pluginterfaces/base/ibstream.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar::maximizer {
namespace {

ParamKind KindOf(int id)
{
    switch (MaxParamRoleOf(id)) {
    case MaxParamRole::Switch:
        return ParamKind::Switch;
    case MaxParamRole::Bypass:
        return ParamKind::Bypass;
    case MaxParamRole::Meter:
        return ParamKind::Meter;
    default:
        return ParamKind::Continuous;
    }
}

}  // namespace

FUnknown* MaxController::createInstance(void*)
{
    // FUnknown is reachable through more than one base class, so the cast names the one to use.
    return static_cast<IEditController*>(new MaxController);
}

tresult PLUGIN_API MaxController::initialize(FUnknown* context)
{
    const tresult result = EditController::initialize(context);
    // When the base fails to initialize, no parameters are registered and no update check starts.
    if (result != kResultOk)
        return result;
    RegisterParamTable(parameters, ParamTable{kMaxParams, kMaxParamKeys, kMaxParamCount, KindOf, nullptr, nullptr});
    StartUpdateCheck(kIdentity.id, kIdentity.name, kIdentity.version);
    return kResultOk;
}

tresult PLUGIN_API MaxController::setComponentState(IBStream* state)
{
    if (!state)
        return kResultFalse;
    uint8_t bytes[kMaxStateSize];
    // Takes at most 60 bytes; a shorter stream gives a smaller total, and the prefix reader works
    // out which values are whole.
    const int32 total = ReadUpTo(state, bytes, static_cast<int32>(kMaxStateSize));
    double values[kMaxWritableCount];
    const MaxStatePrefix prefix = MaxReadStatePrefix(bytes, static_cast<size_t>(total), values);
    // Values are applied as read: a stream that ends early keeps the ones before its end.
    for (int i = 0; i < prefix.count; ++i)
        setParamNormalized(static_cast<ParamID>(i), values[i]);
    return prefix.complete ? kResultOk : kResultFalse;
}

IPlugView* MaxController::createEditor()
{
    return new MaxEditor(this);
}

}  // namespace qelmar::maximizer
