// The SDK calls every processor answers the same way around its processor core.
#pragma once

#include "framework/plugin/denormals.h"
#include "framework/plugin/effect_base.h"
#include "framework/plugin/plugin_factory.h"
#include "update/update_check.h"

namespace qelmar {

// A plug-in's audio component: Base (StereoEffect or MeteredEffect) with its processor core.
// initialize adds the buses (addBuses), lets the plug-in finish (initializeCore) and starts the
// update check; setupProcessing, setActive and process hand over to the core through the hooks.
template <class Core, class Base = StereoEffect>
class EffectProcessor : public Base {
public:
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE
    {
        const Steinberg::tresult result = Base::initialize(context);
        if (result != Steinberg::kResultOk)
            return result;
        addBuses();
        initializeCore();
        StartUpdateCheck(identity_.id, identity_.name, identity_.version);
        return Steinberg::kResultOk;
    }

    // Rates the engines are built for; anything else (a subnormal, 1e11, NaN) is refused as a whole.
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 768000.0;

    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE
    {
        if (!(setup.sampleRate >= kMinSampleRate && setup.sampleRate <= kMaxSampleRate))
            return Steinberg::kResultFalse;
        if (!setupCore(setup.sampleRate, setup.maxSamplesPerBlock))
            return Steinberg::kOutOfMemory;
        return Base::setupProcessing(setup);
    }

    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE
    {
        activateCore(state != 0);
        return Base::setActive(state);
    }

    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE
    {
        const ScopedNoDenormals noDenormals;
        return processBlock(data);
    }

protected:
    EffectProcessor(const Steinberg::FUID& controllerUid, const PluginIdentity& identity) : identity_(identity)
    {
        this->setControllerClass(controllerUid);
    }

    // The main buses; default "Stereo In" and "Stereo Out".
    virtual void addBuses() { this->addStereoBuses(); }
    // After the buses, before the update check starts.
    virtual void initializeCore() {}
    // The core prepared for a rate and block size; false fails setupProcessing with kOutOfMemory.
    virtual bool setupCore(double sampleRate, Steinberg::int32 maxSamplesPerBlock) = 0;
    virtual void activateCore(bool active) = 0;
    // One block, denormals already off.
    virtual Steinberg::tresult processBlock(Steinberg::Vst::ProcessData& data) = 0;

    Core core_;

private:
    const PluginIdentity identity_;
};

// The factory's create function of a processor class.
template <class Processor>
Steinberg::FUnknown* CreateProcessor(void*)
{
    return static_cast<Steinberg::Vst::IAudioProcessor*>(new Processor);
}

// The channel pointers of a bus in one sample type.
template <class Sample>
Sample** ChannelsOf(const Steinberg::Vst::AudioBusBuffers& bus);

template <>
inline float** ChannelsOf<float>(const Steinberg::Vst::AudioBusBuffers& bus)
{
    return bus.channelBuffers32;
}

template <>
inline double** ChannelsOf<double>(const Steinberg::Vst::AudioBusBuffers& bus)
{
    return bus.channelBuffers64;
}

// run(double{}) for a 64-bit block, run(float{}) otherwise; gives run's result.
template <class Run>
auto BySampleSize(const Steinberg::Vst::ProcessData& data, Run&& run)
{
    if (data.symbolicSampleSize == Steinberg::Vst::kSample64)
        return run(double{});
    return run(float{});
}

}  // namespace qelmar
