// A processor's meter message: built once, filled in place and sent from process without
// allocation. Reference counting is a no-op; the objects live inside the processor.
#pragma once

#include "pluginterfaces/vst/ivstmessage.h"

#include <cstdint>

namespace qelmar {

// Holds one binary attribute for the MeterMessage that contains it. A sender sets the message id,
// points the attribute at its bytes and passes the message to the peer, which reads it through
// getAttributes and getBinary. Each send overwrites the same fields, so a receiver must take what
// it needs before the call returns.
class MeterAttr : public Steinberg::Vst::IAttributeList {
public:
    MeterAttr();
    virtual ~MeterAttr() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

    Steinberg::tresult PLUGIN_API setInt(AttrID, Steinberg::int64) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getInt(AttrID, Steinberg::int64&) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setFloat(AttrID, double) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getFloat(AttrID, double&) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setString(AttrID, const Steinberg::Vst::TChar*) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getString(AttrID, Steinberg::Vst::TChar*, Steinberg::uint32) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setBinary(AttrID id, const void* data, Steinberg::uint32 sizeInBytes) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getBinary(AttrID id, const void*& data, Steinberg::uint32& sizeInBytes) SMTG_OVERRIDE;

    const void* data = nullptr;  // not owned
    Steinberg::uint32 size = 0;
    char key[64];
};

// The message with its attribute list as a plain member, so filling it needs no heap. Its id and
// attribute stay set until the next send replaces them.
class MeterMessage : public Steinberg::Vst::IMessage {
public:
    MeterMessage();
    virtual ~MeterMessage() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) SMTG_OVERRIDE;
    // The constant count means release never deletes; a pointer kept by a receiver does not extend
    // the object's life.
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

    Steinberg::FIDString PLUGIN_API getMessageID() SMTG_OVERRIDE { return id; }
    void PLUGIN_API setMessageID(Steinberg::FIDString text) SMTG_OVERRIDE;
    // Points into this message, so it is valid only as long as the message is.
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() SMTG_OVERRIDE { return &attr; }

    MeterAttr attr;
    // Holds at most 63 characters and a zero; empty until the first setMessageID.
    char id[64];
};

}  // namespace qelmar
