// UTF-8 decoding, Arabic shaping and preset-name typing on any bytes.
#include "framework/text/arabic_text.h"
#include "fuzz/fuzz_check.h"

#include <string>
#include <vector>

using namespace qelmar;

namespace {

bool IsArabicLetter(uint32_t cp)
{
    return cp >= 0x0621 && cp <= 0x064A;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::vector<uint32_t> cps = DecodeUtf8(text);
    FUZZ_CHECK(cps.size() <= text.size());

    // Shaping changes Arabic letters only: other code points pass through as they were read.
    const std::string shaped = ShapeArabic(text);
    const std::vector<uint32_t> shapedCps = DecodeUtf8(shaped);
    bool anyArabic = false;
    for (uint32_t cp : cps)
        anyArabic = anyArabic || IsArabicLetter(cp);
    if (!anyArabic)
        FUZZ_CHECK(shapedCps == cps);
    FUZZ_CHECK(shapedCps.size() <= cps.size());

    // Typing: every four bytes one key, a set top bit Backspace. The name stays within its
    // bytes, holds no control characters and is always whole UTF-8.
    std::string name;
    for (size_t i = 0; i + 4 <= size; i += 4) {
        const uint32_t key = static_cast<uint32_t>(data[i]) | (static_cast<uint32_t>(data[i + 1]) << 8) |
                             (static_cast<uint32_t>(data[i + 2]) << 16) | (static_cast<uint32_t>(data[i + 3]) << 24);
        const size_t before = name.size();
        if (key & 0x80000000u) {
            FUZZ_CHECK(ErasePresetNameChar(name) == (before > 0));
            FUZZ_CHECK(name.size() < before || before == 0);
        } else {
            const bool typed = TypePresetNameChar(name, key & 0x1FFFFF);
            FUZZ_CHECK(typed == (name.size() > before));
            FUZZ_CHECK(typed || name.size() == before);
        }
        FUZZ_CHECK(name.size() <= kPresetNameMaxBytes);
        for (unsigned char c : name)
            FUZZ_CHECK(c >= 0x20 && c != 0x7F);
        std::string again;
        for (uint32_t cp : DecodeUtf8(name))
            AppendUtf8(again, cp);
        FUZZ_CHECK(again == name);
    }
    return 0;
}
