// Processor and controller behaviour that every plug-in shares.
#pragma once

#include "framework/audio_peer_slot.h"
#include "framework/plugin/meter_message.h"

#include "public.sdk/source/vst/vstaudioeffect.h"
#include "public.sdk/source/vst/vsteditcontroller.h"

namespace qelmar {

// One mono or stereo main input matched by the same output.
class StereoEffect : public Steinberg::Vst::AudioEffect {
public:
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API canProcessSampleSize(Steinberg::int32 symbolicSampleSize) SMTG_OVERRIDE;

protected:
    // Adds the main buses "Stereo In" and "Stereo Out".
    void addStereoBuses();
};

// A processor that sends its meters to the controller from process: one pre-built message and
// the peer as the audio thread sees it (connect, disconnect and terminate swap it safely).
class MeteredEffect : public StereoEffect {
public:
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API disconnect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;

protected:
    using PeerUse = AudioPeerSlot<Steinberg::Vst::IConnectionPoint>::Use;
    // For the length of one block: the peer, or null when none.
    PeerUse usePeer() { return PeerUse(meterPeer_); }
    // Sends bytes (not copied; they must stay valid for the call) as one binary attribute.
    void sendMeters(const PeerUse& peer, const char* messageId, const char* attribute, const void* bytes,
                    Steinberg::uint32 size);

private:
    MeterMessage meterMessage_;
    AudioPeerSlot<Steinberg::Vst::IConnectionPoint> meterPeer_;
};

// Sample sizes every processor supports.
Steinberg::tresult CanProcessSampleSize(Steinberg::int32 symbolicSampleSize);

// createView("editor") through createEditor(); any other name gives null.
class ControllerBase : public Steinberg::Vst::EditController {
public:
    Steinberg::IPlugView* PLUGIN_API createView(Steinberg::FIDString name) SMTG_OVERRIDE;

protected:
    // The plug-in's editor with one reference, or null while it has none.
    virtual Steinberg::IPlugView* createEditor() { return nullptr; }
};

}  // namespace qelmar
