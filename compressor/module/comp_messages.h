// The processor's meter message, built once and sent from process without allocation, and the
// peer as the audio thread sees it. Reference counting of the message is a no-op: it lives
// inside the processor.
#pragma once

#include "pluginterfaces/vst/ivstmessage.h"

#include <atomic>
#include <thread>

namespace qelmar {

class CompMeterAttr : public Steinberg::Vst::IAttributeList {
public:
    CompMeterAttr() { key[0] = 0; }
    virtual ~CompMeterAttr() = default;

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

class CompMeterMessage : public Steinberg::Vst::IMessage {
public:
    CompMeterMessage() { id[0] = 0; }
    virtual ~CompMeterMessage() = default;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

    Steinberg::FIDString PLUGIN_API getMessageID() SMTG_OVERRIDE { return id; }
    void PLUGIN_API setMessageID(Steinberg::FIDString text) SMTG_OVERRIDE;
    Steinberg::Vst::IAttributeList* PLUGIN_API getAttributes() SMTG_OVERRIDE { return &attr; }

    CompMeterAttr attr;
    char id[64];
};

// Connect and disconnect swap the peer on the UI thread and wait until no send of the audio
// thread still uses the old one; the audio thread never blocks.
class CompPeerSlot {
public:
    Steinberg::Vst::IConnectionPoint* exchange(Steinberg::Vst::IConnectionPoint* p)
    {
        Steinberg::Vst::IConnectionPoint* old = peer_.exchange(p);
        while (users_.load() != 0)
            std::this_thread::yield();
        return old;
    }

    class Use {
    public:
        explicit Use(CompPeerSlot& slot) : slot_(slot)
        {
            slot_.users_.fetch_add(1);
            peer_ = slot_.peer_.load();
        }
        ~Use() { slot_.users_.fetch_sub(1); }
        Use(const Use&) = delete;
        Use& operator=(const Use&) = delete;
        Steinberg::Vst::IConnectionPoint* operator->() const { return peer_; }
        explicit operator bool() const { return peer_ != nullptr; }

    private:
        CompPeerSlot& slot_;
        Steinberg::Vst::IConnectionPoint* peer_ = nullptr;
    };

private:
    std::atomic<Steinberg::Vst::IConnectionPoint*> peer_{nullptr};
    std::atomic<int> users_{0};
};

}  // namespace qelmar
