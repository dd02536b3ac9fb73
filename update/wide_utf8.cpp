#include "wide_utf8.h"

#include <windows.h>

namespace qelmar {

std::string WideToUtf8(const wchar_t* text)
{
    if (!text || !*text)
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, &out[0], n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

std::string WideToUtf8(const std::wstring& text)
{
    return WideToUtf8(text.c_str());
}

}  // namespace qelmar
