/*
 * Runs a VST 3 plug-in without a host application and keeps what it says for a test to inspect.
 * Load creates and connects both halves, start must succeed before blocks are processed, and stop
 * or the destructor undoes it. Each block travels through processT, which builds the host-side
 * buffers and parameter queues, calls the processor and copies the results out. Messages and edits
 * arrive on whatever thread the plug-in uses, so Spy and Handler append them to vectors guarded by
 * lock_, and takeMessages and takeEdits empty those vectors.
 */
#include "tests/host/test_host.h"

#include "public.sdk/source/common/memorystream.h"
#include "public.sdk/source/vst/utility/optional.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"
#include "public.sdk/source/vst/hosting/pluginterfacesupport.h"
#include "public.sdk/source/vst/hosting/parameterchanges.h"
#include "public.sdk/source/vst/hosting/processdata.h"

#include <cstdlib>

#include <ole2.h>
#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace qelmar::test {

#ifndef QELMAR_VST3_DIR
#define QELMAR_VST3_DIR ""
#endif

std::string BundleDir()
{
    // A variable that is set but empty counts as unset and falls through to the compiled-in
    // directory.
    if (const char* env = std::getenv("QELMAR_VST3_DIR"))
        if (*env)
            return env;
    return QELMAR_VST3_DIR;
}

std::string BundlePath(const std::string& moduleName)
{
    return BundleDir() + "/" + moduleName + ".vst3";
}

FUnknown* HostContext()
{
    // The static initializer runs once per process, on the first caller's thread. OleInitialize
    // applies to that thread alone, so the first call has to come from the thread that will open
    // editors. The host object is never released, which lets plug-ins keep using it until the
    // process ends.
    static HostApplication* host = [] {
        // hosts initialise OLE on their UI thread before they load plug-ins
        OleInitialize(nullptr);
        return new HostApplication;
    }();
    return host;
}

// Sits between the two connection points, records what passes and forwards it.
class Plugin::Spy : public IConnectionPoint {
public:
    // Both pointers are borrowed without a reference. The destructor of Plugin disconnects the
    // spies before it lets go of the components they point at.
    Spy(Plugin* owner, IConnectionPoint* target, bool record) : owner(owner), target(target), record(record)
    {
        FUNKNOWN_CTOR
    }
    virtual ~Spy(){FUNKNOWN_DTOR}

    // The target is fixed at construction, so connecting and disconnecting have nothing to change
    // and just report success.
    tresult PLUGIN_API connect(IConnectionPoint*) override
    {
        return kResultOk;
    }
    tresult PLUGIN_API disconnect(IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify(IMessage* message) override
    {
        if (!message)
            return kInvalidArgument;
        // Copies the message before forwarding it. The block also limits the lock: it is released
        // before the target runs, so a controller that answers from inside notify cannot deadlock
        // on lock_.
        if (record) {
            RecordedMessage m;
            m.id = message->getMessageID() ? message->getMessageID() : "";
            // Without a name from captureBinary, or when the attribute is absent, the message is
            // still recorded with its id and an empty binary.
            if (!owner->captureAttr_.empty() && message->getAttributes()) {
                const void* data = nullptr;
                uint32 size = 0;
                // getBinary hands out a pointer into the message's own storage, so the bytes are
                // copied while the message is still alive.
                if (message->getAttributes()->getBinary(owner->captureAttr_.c_str(), data, size) == kResultOk && data)
                    m.binary.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
            }
            std::lock_guard<std::mutex> g(owner->lock_);
            owner->messages_.push_back(std::move(m));
        }
        return target ? target->notify(message) : kResultOk;
    }

    Plugin* owner;
    IConnectionPoint* target;
    bool record;

    DECLARE_FUNKNOWN_METHODS
};
IMPLEMENT_FUNKNOWN_METHODS(Plugin::Spy, IConnectionPoint, IConnectionPoint::iid)

class Plugin::Handler : public IComponentHandler {
public:
    explicit Handler(Plugin* owner) : owner(owner) { FUNKNOWN_CTOR }
    virtual ~Handler(){FUNKNOWN_DTOR} tresult PLUGIN_API beginEdit(ParamID id) override
    {
        // Begin and end carry no value; the 0 merely fills the field.
        return add(RecordedEdit::Begin, id, 0);
    }
    tresult PLUGIN_API performEdit(ParamID id, ParamValue v) override { return add(RecordedEdit::Perform, id, v); }
    tresult PLUGIN_API endEdit(ParamID id) override { return add(RecordedEdit::End, id, 0); }
    // Restart requests are accepted but not recorded, so they never show up in takeEdits.
    tresult PLUGIN_API restartComponent(int32) override { return kResultOk; }

    // Appends in call order, which lets a test check that begin, perform and end come in sequence.
    tresult add(RecordedEdit::Kind k, ParamID id, double v)
    {
        std::lock_guard<std::mutex> g(owner->lock_);
        owner->edits_.push_back({k, id, v});
        return kResultOk;
    }
    Plugin* owner;
    DECLARE_FUNKNOWN_METHODS
};
IMPLEMENT_FUNKNOWN_METHODS(Plugin::Handler, IComponentHandler, IComponentHandler::iid)

std::unique_ptr<Plugin> Plugin::Load(const std::string& path, std::string& error)
{
    // Held by a unique_ptr from the start, so each early return below runs the destructor on a
    // half-built object; it copes because unset pointers are still null. The constructor is
    // private, which rules out make_unique.
    std::unique_ptr<Plugin> p(new Plugin);
    p->module_ = VST3::Hosting::Module::create(path, error);
    if (!p->module_)
        return nullptr;
    const auto& factory = p->module_->getFactory();
    bool found = false;
    VST3::UID processorId;
    // The first audio effect class wins; further ones in the same module are ignored.
    for (const auto& info : factory.classInfos())
        if (info.category() == kVstAudioEffectClass) {
            processorId = info.ID();
            found = true;
            break;
        }
    if (!found) {
        error = "no audio module class";
        return nullptr;
    }
    auto component = factory.createInstance<IComponent>(processorId);
    if (!component) {
        error = "processor not created";
        return nullptr;
    }
    // take() passes the reference on to the raw pointer, so the destructor has to release it.
    p->component_ = component.take();
    if (p->component_->initialize(HostContext()) != kResultOk) {
        error = "processor initialize failed";
        return nullptr;
    }
    // The query adds a second reference to the same plug-in object, released separately from
    // component_.
    p->component_->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&p->processor_));
    // The processor names the class of its controller. A component that reports none is refused,
    // as this host expects two separate halves.
    TUID cid;
    if (p->component_->getControllerClassId(cid) != kResultOk) {
        error = "no controller class";
        return nullptr;
    }
    auto controller = factory.createInstance<IEditController>(VST3::UID::fromTUID(cid));
    if (!controller) {
        error = "controller not created";
        return nullptr;
    }
    p->controller_ = controller.take();
    if (p->controller_->initialize(HostContext()) != kResultOk) {
        error = "controller initialize failed";
        return nullptr;
    }
    // Installed before connecting and before the first state, so edits made during those steps are
    // recorded too. The new object starts with one reference, which belongs to Plugin.
    p->handler_ = new Handler(p.get());
    p->controller_->setComponentHandler(p->handler_);

    FUnknownPtr<IConnectionPoint> cpProc(p->component_);
    FUnknownPtr<IConnectionPoint> cpCtrl(p->controller_);
    if (cpProc && cpCtrl) {
        // The spies are crossed: the processor is connected to the one that forwards to the
        // controller, and the other way round. Recording is on for the processor's messages and
        // off for the controller's.
        p->toController_ = new Spy(p.get(), cpCtrl, true);
        p->toProcessor_ = new Spy(p.get(), cpProc, false);
        cpProc->connect(p->toController_);
        cpCtrl->connect(p->toProcessor_);
    }
    // Brings the controller in line with the processor's initial values, as a host does after
    // creating both. The stream borrows the vector's memory, so the vector must outlive it.
    std::vector<uint8_t> state;
    if (p->getState(state)) {
        auto* stream = new MemoryStream(state.data(), static_cast<TSize>(state.size()));
        p->controller_->setComponentState(stream);
        stream->release();
    }
    return p;
}

// Undoes Load in reverse: processing stops, the connections are cut while both ends exist, then
// the controller and the component are terminated and released. Spies and handler go last because
// the plug-in may still hold pointers to them until then. module_ is the first member declared and
// so the last destroyed, which keeps the plug-in's code loaded through all of this, including the
// final release by cpProc and cpCtrl.
Plugin::~Plugin()
{
    stop();
    FUnknownPtr<IConnectionPoint> cpProc(component_);
    FUnknownPtr<IConnectionPoint> cpCtrl(controller_);
    if (cpProc && toController_)
        cpProc->disconnect(toController_);
    if (cpCtrl && toProcessor_)
        cpCtrl->disconnect(toProcessor_);
    if (controller_) {
        controller_->setComponentHandler(nullptr);
        controller_->terminate();
        controller_->release();
    }
    if (processor_)
        processor_->release();
    if (component_) {
        component_->terminate();
        component_->release();
    }
    if (toController_)
        toController_->release();
    if (toProcessor_)
        toProcessor_->release();
    if (handler_)
        handler_->release();
}

bool Plugin::start(double sampleRate, int32_t maxBlock, int32_t sampleSize, int32_t mode)
{
    // setupProcessing is allowed only while the component is inactive, so a running plug-in is
    // stopped first and start can be called again with new settings.
    stop();
    ProcessSetup setup{mode, sampleSize, maxBlock, sampleRate};
    if (processor_->setupProcessing(setup) != kResultOk)
        return false;
    // Stored once the plug-in has accepted the setup; processT later allocates its buffers and
    // fills the process context from these values.
    sampleSize_ = sampleSize;
    maxBlock_ = maxBlock;
    sampleRate_ = sampleRate;
    if (component_->setActive(true) != kResultOk)
        return false;
    active_ = true;
    // The result is not checked because the SDK's default implementation returns kNotImplemented,
    // which is no failure.
    processor_->setProcessing(true);
    return true;
}

// Reverses the order of start. Without a successful start it does nothing, so repeated calls and
// the one in the destructor are harmless.
void Plugin::stop()
{
    if (!active_)
        return;
    processor_->setProcessing(false);
    component_->setActive(false);
    active_ = false;
}

// Counts the channels of an audio bus and answers 0 for a bus that does not exist.
int32_t Plugin::channels(BusDirection dir, int32_t bus) const
{
    BusInfo info{};
    if (component_->getBusInfo(kAudio, dir, bus, info) != kResultOk)
        return 0;
    return info.channelCount;
}

namespace {

// The two pointers share a union in AudioBusBuffers, so T has to match the sample size passed to
// start.
template <typename T>
T** Buffers(AudioBusBuffers& b);
template <>
float** Buffers<float>(AudioBusBuffers& b)
{
    return b.channelBuffers32;
}
template <>
double** Buffers<double>(AudioBusBuffers& b)
{
    return b.channelBuffers64;
}

}  // namespace

template <typename T>
tresult Plugin::processT(const std::vector<std::vector<std::vector<T>>>& inputs, std::vector<std::vector<T>>& outputs,
                         int32_t frames, const std::vector<ParamPoint>& changes, std::vector<ParamPoint>* outputChanges)
{
    HostProcessData data;
    // A block of 0 frames still gets buffers of one sample, so the channel pointers used below
    // point at memory, while numSamples stays 0.
    const int32 bufferFrames = frames > 0 ? frames : 1;
    if (!data.prepare(*component_, bufferFrames, sampleSize_))
        return kInternalError;
    data.numSamples = frames;
    for (int32 b = 0; b < data.numInputs; ++b) {
        AudioBusBuffers& bus = data.inputs[b];
        T** ch = Buffers<T>(bus);
        for (int32 c = 0; c < bus.numChannels; ++c) {
            // Silence comes first, so missing buses, missing channels and short inputs read as
            // zeros. With 256 frames, an input of 100 samples is followed by 156 zeros, and one of
            // 300 is cut to 256.
            std::memset(ch[c], 0, sizeof(T) * bufferFrames);
            if (b < static_cast<int32>(inputs.size()) && c < static_cast<int32>(inputs[b].size()))
                std::memcpy(ch[c], inputs[b][c].data(),
                            sizeof(T) * std::min<size_t>(inputs[b][c].size(), static_cast<size_t>(frames)));
        }
    }
    ParameterChanges in;
    ParameterChanges out(256);
    // Points with the same id share one queue: id 3 at offsets 0 and 64 gives one queue with two
    // points.
    for (const ParamPoint& pt : changes) {
        int32 index = 0;
        if (IParamValueQueue* q = in.addParameterData(pt.id, index)) {
            int32 pi = 0;
            q->addPoint(pt.offset, pt.value, pi);
        }
    }
    data.inputParameterChanges = &in;
    data.outputParameterChanges = &out;
    // Everything but rate and tempo stays zero, so the transport counts as stopped and the
    // position is 0 in every block.
    ProcessContext ctx{};
    ctx.sampleRate = sampleRate_;
    ctx.tempo = 120.0;
    ctx.state = ProcessContext::kTempoValid;
    data.processContext = &ctx;
    tresult r = processor_->process(data);
    outputs.clear();
    // Copies the first output bus and no other. With 0 frames the channels are still listed, each
    // one empty.
    if (data.numOutputs > 0) {
        AudioBusBuffers& bus = data.outputs[0];
        T** ch = Buffers<T>(bus);
        for (int32 c = 0; c < bus.numChannels; ++c)
            outputs.emplace_back(ch[c], ch[c] + frames);
    }
    // Flattens the queues one parameter after another, so offsets rise within a parameter but not
    // across the whole list.
    if (outputChanges) {
        outputChanges->clear();
        for (int32 i = 0; i < out.getParameterCount(); ++i) {
            IParamValueQueue* q = out.getParameterData(i);
            for (int32 k = 0; q && k < q->getPointCount(); ++k) {
                int32 offset = 0;
                ParamValue v = 0;
                q->getPoint(k, offset, v);
                outputChanges->push_back({q->getParameterId(), offset, v});
            }
        }
    }
    return r;
}

// Needs a start with kSample32, the default sample size.
tresult Plugin::process32(const std::vector<std::vector<std::vector<float>>>& inputs,
                          std::vector<std::vector<float>>& outputs, int32_t frames,
                          const std::vector<ParamPoint>& changes, std::vector<ParamPoint>* outputChanges)
{
    return processT<float>(inputs, outputs, frames, changes, outputChanges);
}

// Needs a start with kSample64; the buffers are allocated for the size given there.
tresult Plugin::process64(const std::vector<std::vector<std::vector<double>>>& inputs,
                          std::vector<std::vector<double>>& outputs, int32_t frames,
                          const std::vector<ParamPoint>& changes, std::vector<ParamPoint>* outputChanges)
{
    return processT<double>(inputs, outputs, frames, changes, outputChanges);
}

// On failure bytes keeps its old content. On success it is a copy, since the stream's memory goes
// away with the release.
bool Plugin::getState(std::vector<uint8_t>& bytes)
{
    auto* stream = new MemoryStream;
    bool ok = component_->getState(stream) == kResultOk;
    if (ok) {
        const TSize size = stream->getSize();
        bytes.assign(stream->getData(), stream->getData() + size);
    }
    stream->release();
    return ok;
}

tresult Plugin::setState(const std::vector<uint8_t>& bytes, bool alsoController)
{
    // The stream's constructor wants a mutable pointer, hence the cast; it wraps the caller's
    // bytes without copying them.
    auto* stream = new MemoryStream(const_cast<uint8_t*>(bytes.data()), static_cast<TSize>(bytes.size()));
    tresult r = component_->setState(stream);
    if (alsoController) {
        // The processor has moved the read position, so without the rewind the controller would
        // start reading where the processor stopped. The controller gets the state even if the
        // processor refused it, and the returned result is the processor's.
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        controller_->setComponentState(stream);
    }
    stream->release();
    return r;
}

// Swapping under the lock hands over everything since the last call and leaves an empty list, so a
// test can call this first to discard earlier traffic.
std::vector<RecordedMessage> Plugin::takeMessages()
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<RecordedMessage> m;
    m.swap(messages_);
    return m;
}

// Works like takeMessages, for the edits reported through Handler.
std::vector<RecordedEdit> Plugin::takeEdits()
{
    std::lock_guard<std::mutex> g(lock_);
    std::vector<RecordedEdit> e;
    e.swap(edits_);
    return e;
}

}  // namespace qelmar::test
