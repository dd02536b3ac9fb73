// ParseDouble on any text. With QELMAR_FUZZ_STRTOD=1 it is also held to strtod in the "C"
// locale (the "%lf" rule it promises).
#include "fuzz/fuzz_check.h"
#include "framework/number_text.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace qelmar;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The environment is read once, on the first input, and the answer holds for the whole run.
    static const bool strict = [] {
        const char* v = std::getenv("QELMAR_FUZZ_STRTOD");
        return v && std::strcmp(v, "1") == 0;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* s = text.c_str();
    // The input may contain zero bytes, so the limit for end is the length up to the first one,
    // not size.
    const size_t length = std::strlen(s);
    // A marker value: a failed parse must leave both value and end as they were.
    double value = 12345.5;
    const char* end = nullptr;
    const bool ok = ParseDouble(s, value, &end);
    if (ok) {
        FUZZ_CHECK(end > s && end <= s + length);
    } else {
        FUZZ_CHECK(value == 12345.5 && end == nullptr);
    }
    if (strict) {
        char* stdEnd = nullptr;
        const double expected = std::strtod(s, &stdEnd);
        // strtod reports that it found no number by setting the end pointer to the start.
        const bool stdOk = stdEnd != s;
        FUZZ_CHECK(ok == stdOk);
        if (ok) {
            FUZZ_CHECK(end == stdEnd);
            // NaN never equals itself, so it needs its own test.
            FUZZ_CHECK((std::isnan(value) && std::isnan(expected)) || value == expected);
        }
    }
    return 0;
}
