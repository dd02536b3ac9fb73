// Processor and controller behaviour that every plug-in shares.
#pragma once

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
