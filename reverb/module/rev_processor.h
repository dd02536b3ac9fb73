#pragma once

#include "framework/plugin/effect_processor.h"
#include "reverb/rev_processor_core.h"

namespace qelmar::reverb {

// Message from the controller with the learn target (int attribute "target", 0..255).
constexpr const char* kRevLearnMessageId = "qelmar.rev.learn";
constexpr const char* kRevLearnTargetAttr = "target";

// The reverb's audio component: MIDI controllers in, learn target from the controller.
class RevProcessor : public EffectProcessor<RevProcessorCore> {
public:
    RevProcessor();

    Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

protected:
    void addBuses() override;
    void initializeCore() override;
    bool setupCore(double sampleRate, Steinberg::int32 maxSamplesPerBlock) override;
    void activateCore(bool active) override;
    Steinberg::tresult processBlock(Steinberg::Vst::ProcessData& data) override;
};

}  // namespace qelmar::reverb
