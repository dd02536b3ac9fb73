/*
 * Implements a message that carries a single binary attribute. setBinary stores the key, pointer
 * and size, and getBinary hands the same pointer back when the key matches. A new setBinary
 * replaces the previous attribute.
 */
#include "framework/plugin/meter_message.h"

#include "framework/fixed_text.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar {

MeterAttr::MeterAttr()
{
    key[0] = 0;
}

tresult PLUGIN_API MeterAttr::queryInterface(const TUID, void** obj)
{
    // The caller's pointer is cleared, so a refused query leaves no stale interface behind.
    if (obj)
        *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API MeterAttr::setInt(AttrID, int64)
{
    return kNotImplemented;
}
tresult PLUGIN_API MeterAttr::getInt(AttrID, int64&)
{
    return kNotImplemented;
}
tresult PLUGIN_API MeterAttr::setFloat(AttrID, double)
{
    return kNotImplemented;
}
tresult PLUGIN_API MeterAttr::getFloat(AttrID, double&)
{
    return kNotImplemented;
}
tresult PLUGIN_API MeterAttr::setString(AttrID, const TChar*)
{
    return kNotImplemented;
}
tresult PLUGIN_API MeterAttr::getString(AttrID, TChar*, uint32)
{
    return kNotImplemented;
}

tresult PLUGIN_API MeterAttr::setBinary(AttrID id, const void* bytes, uint32 sizeInBytes)
{
    if (!id)
        return kInvalidArgument;
    // The key is cut at 63 characters while getBinary compares the full id, so a longer id would
    // not be found again.
    CopyMessageText(key, id);
    data = bytes;
    size = sizeInBytes;
    return kResultOk;
}

tresult PLUGIN_API MeterAttr::getBinary(AttrID id, const void*& bytes, uint32& sizeInBytes)
{
    if (!id || std::strcmp(id, key) != 0)
        return kResultFalse;
    // The receiver gets the sender's own memory, not a copy.
    bytes = data;
    sizeInBytes = size;
    return kResultOk;
}

MeterMessage::MeterMessage()
{
    id[0] = 0;
}

tresult PLUGIN_API MeterMessage::queryInterface(const TUID, void** obj)
{
    if (obj)
        *obj = nullptr;
    return kNoInterface;
}

void PLUGIN_API MeterMessage::setMessageID(FIDString text)
{
    // Null text keeps the previous id.
    CopyMessageText(id, text);
}

}  // namespace qelmar
