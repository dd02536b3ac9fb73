// The compressor's state stream: the processor's whole read, the controller's prefix read and
// the processor core.
#include "compressor/comp_processor_core.h"
#include "compressor/comp_state.h"
#include "fuzz/core_state_fuzz.h"

using namespace qelmar;
using namespace qelmar::compressor;

namespace {

struct CompState {
    using Core = CompProcessorCore;
    static constexpr int kStateSize = kCompStateSize;
    static constexpr int kWritable = kCompWritableCount;
    static constexpr uint32_t kParams = kCompParamCount;
    static bool Read(const uint8_t* data, size_t size, double* values) { return CompReadState(data, size, values); }
    static CompStatePrefix ReadPrefix(const uint8_t* data, size_t size, double* values)
    {
        return CompReadStatePrefix(data, size, values);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzz::FuzzCoreState<CompState>(data, size);
}
