// The maximizer's state stream: the processor's whole read, the controller's prefix read and
// the processor core.
#include "maximizer/max_processor_core.h"
#include "maximizer/max_state.h"
#include "fuzz/core_state_fuzz.h"

using namespace qelmar;
using namespace qelmar::maximizer;

namespace {

struct MaxState {
    using Core = MaxProcessorCore;
    static constexpr int kStateSize = kMaxStateSize;
    static constexpr int kWritable = kMaxWritableCount;
    static constexpr uint32_t kParams = kMaxParamCount;
    static bool Read(const uint8_t* data, size_t size, double* values) { return MaxReadState(data, size, values); }
    static MaxStatePrefix ReadPrefix(const uint8_t* data, size_t size, double* values)
    {
        return MaxReadStatePrefix(data, size, values);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::FuzzCoreState<MaxState>(data, size);
}
