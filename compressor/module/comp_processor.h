#pragma once

#include "compressor/comp_processor_core.h"
#include "framework/plugin/effect_processor.h"

namespace qelmar::compressor {

// The compressor's audio component: a sidechain bus beside the main ones, meters to the controller.
class CompProcessor : public EffectProcessor<CompProcessorCore, MeteredEffect> {
public:
    CompProcessor();

    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

protected:
    void addBuses() override;
    bool setupCore(double sampleRate, Steinberg::int32 maxSamplesPerBlock) override;
    void activateCore(bool active) override;
    Steinberg::tresult processBlock(Steinberg::Vst::ProcessData& data) override;

private:
    // Sent from process: filled in place, never allocated there.
    uint8_t meterBytes_[kCompMeterBlockSize] = {};
};

}  // namespace qelmar::compressor
