/*
 * Turns wide program arguments into UTF-8 strings, keeping their order and number even when one of
 * them cannot be converted and becomes empty.
 */
#pragma once

#include <string>
#include <vector>

#include <windows.h>

namespace qelmar::test {

inline std::vector<std::string> NarrowArgs(int argc, wchar_t** argv)
{
    std::vector<std::string> out;
    for (int i = 0; i < argc; ++i) {
        int n = WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        // n includes the terminating null, so "ab" gives 3 and a string of 2.
        std::string s(n > 0 ? n - 1 : 0, '\0');
        if (n > 1)
            WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, &s[0], n, nullptr, nullptr);
        out.push_back(s);
    }
    return out;
}

}  // namespace qelmar::test
