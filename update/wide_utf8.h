// UTF-16 to UTF-8 at the Windows calls.
#pragma once

#include <string>

namespace qelmar {

// Converts a UTF-16 text to UTF-8; a null or empty text gives "", invalid sequences are replaced.
std::string WideToUtf8(const wchar_t* text);
std::string WideToUtf8(const std::wstring& text);

}  // namespace qelmar
