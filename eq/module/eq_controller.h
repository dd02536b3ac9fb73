#pragma once

#include "framework/plugin/effect_base.h"
#include "eq/eq_meters.h"

#include <mutex>

namespace qelmar::eq {

class EqController : public ControllerBase {
public:
    EqController();
    static Steinberg::FUnknown* createInstance(void*);

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setComponentState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;
    // A processor connected while an editor is open hears of it at once.
    Steinberg::tresult PLUGIN_API connect(Steinberg::Vst::IConnectionPoint* other) SMTG_OVERRIDE;

    // Tells the processor which band to hear alone (-1 none); nothing when the host gives no message.
    void sendAudition(int32_t band);
    // An editor opening (true) or closing (false). Opening marks the stored spectrum as not yet
    // received (binCount 0); the processor is told when the first opens and when the last closes.
    void editorOpened(bool open);

    // The latest meter block; the view copies it under meterMutex when meterFresh is set.
    std::mutex meterMutex;
    MeterBlock meterBlock;
    bool meterFresh = false;

private:
    void sendEditorOpen(bool open);
    int32_t openEditors = 0;

protected:
    Steinberg::IPlugView* createEditor() override;
};

}  // namespace qelmar::eq
