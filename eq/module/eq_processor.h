#pragma once

#include "eq/eq_processor_core.h"
#include "framework/plugin/effect_processor.h"

namespace qelmar::eq {

// The equalizer's audio component: meters to the controller; audition and editor open/close from it.
class EqProcessor : public EffectProcessor<EqProcessorCore, MeteredEffect> {
public:
    EqProcessor();

    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

protected:
    bool setupCore(double sampleRate, Steinberg::int32 maxSamplesPerBlock) override;
    void activateCore(bool active) override;
    Steinberg::tresult processBlock(Steinberg::Vst::ProcessData& data) override;
};

}  // namespace qelmar::eq
