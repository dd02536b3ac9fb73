// Arabic contextual shaping and the UTF-8 helpers every text path uses.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelmar {

// Replaces Arabic letters (U+0621..U+064A) by their presentation forms
// (including the four LAM-ALEF ligatures); everything else passes through.
// Joining follows Unicode's joining types: marks and format controls are skipped
// when neighbours are sought, ZERO WIDTH JOINER and TATWEEL join on both sides,
// HAMZA and every other character outside the letters break joining.
std::string ShapeArabic(const std::string& text);

// Lenient decoder: a stray byte of 0x80 or above is one code point of that value,
// following bytes of a sequence are taken whatever their high bits, a cut-short
// sequence yields what was read.
std::vector<uint32_t> DecodeUtf8(const std::string& text);

// Appends the UTF-8 bytes of one code point (no checks for surrogates or range).
void AppendUtf8(std::string& text, uint32_t codePoint);

// Preset-name typing shared by every view.
constexpr size_t kPresetNameMaxBytes = 60;

// Appends a typed character as UTF-8. Ignored (false): below 32, 127, surrogates,
// above U+10FFFF, or when the name would grow beyond kPresetNameMaxBytes.
bool TypePresetNameChar(std::string& name, uint32_t codePoint);

// Backspace: removes the last whole UTF-8 code point; false when the name is empty.
bool ErasePresetNameChar(std::string& name);

}  // namespace qelmar
