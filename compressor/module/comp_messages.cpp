/*
 * Implements a small message that carries one binary attribute, enough to send a meter block
 * without allocating. The sender sets the message id and the attribute, and the receiver asks for
 * the attribute by the same key.
 */
#include "comp_messages.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar {
namespace {

void CopyText(char (&field)[64], const char* text)
{
    // A null text leaves the field as it was; longer texts are cut to 63 characters.
    if (!text)
        return;
    size_t i = 0;
    for (; i < 63 && text[i]; ++i)
        field[i] = text[i];
    field[i] = 0;
}

}  // namespace

tresult PLUGIN_API CompMeterAttr::queryInterface(const TUID, void** obj)
{
    if (obj)
        *obj = nullptr;
    return kNoInterface;
}

// Only binary data is supported; the other types are refused in both directions.
tresult PLUGIN_API CompMeterAttr::setInt(AttrID, int64) { return kNotImplemented; }
tresult PLUGIN_API CompMeterAttr::getInt(AttrID, int64&) { return kNotImplemented; }
tresult PLUGIN_API CompMeterAttr::setFloat(AttrID, double) { return kNotImplemented; }
tresult PLUGIN_API CompMeterAttr::getFloat(AttrID, double&) { return kNotImplemented; }
tresult PLUGIN_API CompMeterAttr::setString(AttrID, const TChar*) { return kNotImplemented; }
tresult PLUGIN_API CompMeterAttr::getString(AttrID, TChar*, uint32) { return kNotImplemented; }

tresult PLUGIN_API CompMeterAttr::setBinary(AttrID id, const void* bytes, uint32 sizeInBytes)
{
    if (!id)
        return kInvalidArgument;
    CopyText(key, id);
    // Only the pointer is kept, so the caller's bytes must outlive every read. A second call
    // replaces the first attribute.
    data = bytes;
    size = sizeInBytes;
    return kResultOk;
}

tresult PLUGIN_API CompMeterAttr::getBinary(AttrID id, const void*& bytes, uint32& sizeInBytes)
{
    if (!id || std::strcmp(id, key) != 0)
        return kResultFalse;
    bytes = data;
    sizeInBytes = size;
    return kResultOk;
}

tresult PLUGIN_API CompMeterMessage::queryInterface(const TUID, void** obj)
{
    if (obj)
        *obj = nullptr;
    return kNoInterface;
}

void PLUGIN_API CompMeterMessage::setMessageID(FIDString text)
{
    CopyText(id, text);
}

}  // namespace qelmar
