// A headless VST 3 host for tests and measurements: loads a module, creates and connects
// processor and controller, negotiates buses, processes blocks, records messages and edits.
#pragma once

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"
#include "public.sdk/source/vst/hosting/module.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qelmar::test {

struct ParamPoint {
    Steinberg::Vst::ParamID id;
    int32_t offset;
    double value;
};

// A message the processor sent to the controller (or back), as it passed through the host.
struct RecordedMessage {
    std::string id;
    std::vector<uint8_t> binary;  // the first binary attribute the test asked for, if any
};

struct RecordedEdit {
    enum Kind { Begin, Perform, End } kind;
    Steinberg::Vst::ParamID id;
    double value;
};

// Directory of the built bundles (compile-time default, QELMAR_VST3_DIR in the environment wins).
std::string BundleDir();
std::string BundlePath(const std::string& moduleName);

class Plugin {
public:
    ~Plugin();

    // Loads the module and creates, initializes and connects processor and controller.
    static std::unique_ptr<Plugin> Load(const std::string& bundlePath, std::string& error);

    const VST3::Hosting::Module::Ptr& module() const { return module_; }
    Steinberg::Vst::IComponent* component() const { return component_; }
    Steinberg::Vst::IAudioProcessor* processor() const { return processor_; }
    Steinberg::Vst::IEditController* controller() const { return controller_; }

    // setupProcessing + setActive + setProcessing.
    bool start(double sampleRate, int32_t maxBlock, int32_t sampleSize = Steinberg::Vst::kSample32,
               int32_t mode = Steinberg::Vst::kRealtime);
    void stop();

    // Planar blocks; inputs per bus (main first), outputs of the main bus. Channel counts follow the buses.
    Steinberg::tresult process32(const std::vector<std::vector<std::vector<float>>>& inputs,
                                 std::vector<std::vector<float>>& outputs, int32_t frames,
                                 const std::vector<ParamPoint>& changes = {},
                                 std::vector<ParamPoint>* outputChanges = nullptr);
    Steinberg::tresult process64(const std::vector<std::vector<std::vector<double>>>& inputs,
                                 std::vector<std::vector<double>>& outputs, int32_t frames,
                                 const std::vector<ParamPoint>& changes = {},
                                 std::vector<ParamPoint>* outputChanges = nullptr);

    // Processor state as bytes; setState hands it to the processor and to the controller.
    bool getState(std::vector<uint8_t>& bytes);
    Steinberg::tresult setState(const std::vector<uint8_t>& bytes, bool alsoController = true);

    // Messages from processor to controller: the binary attribute named attr is captured.
    void captureBinary(const std::string& attr) { captureAttr_ = attr; }
    std::vector<RecordedMessage> takeMessages();
    std::vector<RecordedEdit> takeEdits();

    int32_t channels(Steinberg::Vst::BusDirection dir, int32_t bus) const;

private:
    Plugin() = default;
    template <typename T>
    Steinberg::tresult processT(const std::vector<std::vector<std::vector<T>>>& inputs,
                                std::vector<std::vector<T>>& outputs, int32_t frames,
                                const std::vector<ParamPoint>& changes, std::vector<ParamPoint>* outputChanges);

    class Spy;
    class Handler;
    friend class Spy;
    friend class Handler;

    VST3::Hosting::Module::Ptr module_;
    Steinberg::Vst::IComponent* component_ = nullptr;
    Steinberg::Vst::IAudioProcessor* processor_ = nullptr;
    Steinberg::Vst::IEditController* controller_ = nullptr;
    Spy* toController_ = nullptr;
    Spy* toProcessor_ = nullptr;
    Handler* handler_ = nullptr;
    bool active_ = false;
    int32_t sampleSize_ = Steinberg::Vst::kSample32;
    int32_t maxBlock_ = 0;
    double sampleRate_ = 48000.0;
    std::string captureAttr_;
    std::mutex lock_;
    std::vector<RecordedMessage> messages_;
    std::vector<RecordedEdit> edits_;
};

// The process-wide host context handed to every plug-in.
Steinberg::FUnknown* HostContext();

}  // namespace qelmar::test
