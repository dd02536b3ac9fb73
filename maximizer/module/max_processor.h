/*
 * Declares the host-facing layer over MaxProcessorCore: the public overrides answer questions
 * about latency, tail and state, and the protected ones pass setup, activation and audio blocks to
 * the core.
 */
#pragma once

#include "framework/plugin/effect_processor.h"
#include "maximizer/max_processor_core.h"

namespace qelmar::maximizer {

// The maximizer's audio component: look-ahead latency and meters as output parameters.
class MaxProcessor : public EffectProcessor<MaxProcessorCore> {
public:
    MaxProcessor();

    // Depends on the sample rate, so the value can change after setupCore.
    Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;

protected:
    bool setupCore(double sampleRate, Steinberg::int32 maxSamplesPerBlock) override;
    void activateCore(bool active) override;
    Steinberg::tresult processBlock(Steinberg::Vst::ProcessData& data) override;
};

}  // namespace qelmar::maximizer
