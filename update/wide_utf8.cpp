/*
 * Converts UTF-16 text to UTF-8 in two passes, asking WideCharToMultiByte for the size first and
 * then filling a string of exactly that size; both overloads end in one helper that takes a
 * length.
 */
#include "update/wide_utf8.h"

#include <windows.h>

#include <climits>
#include <cwchar>

namespace qelmar {
namespace {

std::string Convert(const wchar_t* text, size_t length)
{
    // The API takes an int length, so longer text gives "" instead of a wrapped count.
    if (!text || length == 0 || length > static_cast<size_t>(INT_MAX))
        return std::string();
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), &out[0], n, nullptr, nullptr);
    return out;
}

}  // namespace

std::string WideToUtf8(const wchar_t* text)
{
    return text ? Convert(text, std::wcslen(text)) : std::string();
}

std::string WideToUtf8(const std::wstring& text)
{
    return Convert(text.data(), text.size());
}

}  // namespace qelmar
