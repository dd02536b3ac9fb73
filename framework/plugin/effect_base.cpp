/*
 * Negotiates buses and sample sizes, opens the editor by name and carries meters to the connected
 * peer. MeteredEffect keeps its own slot for that peer beside the base's connection: connect fills
 * it, disconnect and terminate empty it, and sendMeters uses it through a PeerUse.
 */
#include "framework/plugin/effect_base.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar {

tresult CanProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 || symbolicSampleSize == kSample64 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API StereoEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                    SpeakerArrangement* outputs, int32 numOuts)
{
    if (numIns != 1 || numOuts != 1 || !inputs || !outputs)
        return kResultFalse;
    const SpeakerArrangement arr = inputs[0];
    if (arr != outputs[0] || (arr != SpeakerArr::kMono && arr != SpeakerArr::kStereo))
        return kResultFalse;
    // Reached only after the checks, so a refused arrangement leaves the present buses as they
    // were.
    removeAudioBusses();
    addAudioInput(STR16("In"), arr, kMain, BusInfo::kDefaultActive);
    addAudioOutput(STR16("Out"), arr, kMain, BusInfo::kDefaultActive);
    return kResultOk;
}

tresult PLUGIN_API StereoEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return CanProcessSampleSize(symbolicSampleSize);
}

void StereoEffect::addStereoBuses()
{
    addAudioInput(STR16("Stereo In"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
    addAudioOutput(STR16("Stereo Out"), SpeakerArr::kStereo, kMain, BusInfo::kDefaultActive);
}

IPlugView* PLUGIN_API ControllerBase::createView(FIDString name)
{
    if (!name || std::strcmp(name, "editor") != 0)
        return nullptr;
    return createEditor();
}

tresult PLUGIN_API MeteredEffect::terminate()
{
    // Emptied before the base terminates, so later sends find no peer and one in flight has ended.
    meterPeer_.exchange(nullptr);
    return StereoEffect::terminate();
}

tresult PLUGIN_API MeteredEffect::connect(IConnectionPoint* other)
{
    const tresult result = StereoEffect::connect(other);
    // Only a peer the base has accepted becomes visible to the audio thread.
    if (result == kResultOk)
        meterPeer_.exchange(other);
    return result;
}

tresult PLUGIN_API MeteredEffect::disconnect(IConnectionPoint* other)
{
    // Another pointer leaves the slot alone; the base decides the answer.
    if (other && other == getPeer())
        meterPeer_.exchange(nullptr);  // waits for a send in flight before the base releases the peer
    return StereoEffect::disconnect(other);
}

void MeteredEffect::sendMeters(const PeerUse& peer, const char* messageId, const char* attribute, const void* bytes,
                               uint32 size)
{
    if (!peer)
        return;
    // The one message is refilled for each send, so sends must not overlap, and the caller's
    // PeerUse must outlive notify.
    meterMessage_.setMessageID(messageId);
    meterMessage_.attr.setBinary(attribute, bytes, size);
    peer->notify(&meterMessage_);
}

}  // namespace qelmar
