// The reverb's user default file: read from any bytes, then written and read back.
#include "fuzz/fuzz_check.h"
#include "reverb/rev_params.h"
#include "reverb/view/rev_view_model.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace qelmar;
using namespace qelmar::reverb;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The value -7.0 lies outside the unit range and marks entries the reader did not set.
    std::vector<double> values(kRevParamCount, -7.0);
    std::FILE* in = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    // Some C libraries refuse a buffer of size zero; such an input has nothing to read.
    if (!in)
        return 0;
    ReadRevUserDefault(in, values);
    std::fclose(in);
    for (int id = 0; id < kRevParamCount; ++id) {
        const double v = values[static_cast<size_t>(id)];
        if (!RevIsEditable(id))
            FUZZ_CHECK(v == -7.0);
        else
            FUZZ_CHECK(v == -7.0 || fuzz::InUnitRange(v));
    }

    // Untouched entries take 0.5, the value that back starts with too, so a parameter the file
    // leaves out still compares equal.
    for (double& v : values)
        if (v == -7.0)
            v = 0.5;
    char* text = nullptr;
    size_t length = 0;
    std::FILE* out = open_memstream(&text, &length);
    FUZZ_CHECK(out);
    WriteRevUserDefault(out, values);
    // Closing flushes the stream and settles text and length; the buffer then belongs to this
    // function until the free below.
    std::fclose(out);
    std::vector<double> back(kRevParamCount, 0.5);
    in = fmemopen(text, length, "rb");
    FUZZ_CHECK(in);
    ReadRevUserDefault(in, back);
    std::fclose(in);
    std::free(text);
    // The small tolerance leaves room for rounding in the written form.
    for (int id = 0; id < kRevParamCount; ++id)
        FUZZ_CHECK(std::fabs(back[static_cast<size_t>(id)] - values[static_cast<size_t>(id)]) <= 1e-9);
    return 0;
}
