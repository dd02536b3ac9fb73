/*
 * Converts UTF-8 paths to UTF-16 and calls the wide Windows functions, so the process code page
 * plays no part. The file calls go through SystemPath, which makes a path absolute and adds the
 * extended-length prefix where it can; names found on disk and environment values come back
 * through Narrow. Failures surface as false, null or empty values.
 */
#include "framework/presets/preset_fs.h"

#include <windows.h>

#include <direct.h>
#include <io.h>
#include <sys/stat.h>

namespace qelmar {
namespace presetfs {
namespace {

std::wstring Widen(const std::string& s)
{
    if (s.empty())
        return std::wstring();
    // This call only measures. With an explicit length, neither the count nor the result includes
    // a terminator.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    if (n <= 0)
        return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

std::string Narrow(const wchar_t* w, int len)
{
    if (len <= 0)
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, w, len, nullptr, 0, nullptr, nullptr);
    if (n <= 0)
        return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, len, &s[0], n, nullptr, nullptr);
    return s;
}

}  // namespace

std::wstring SystemPath(const std::string& path)
{
    const std::wstring w = Widen(path);
    if (w.empty() || w.compare(0, 4, L"\\\\?\\") == 0)
        return w;
    // The prefix turns off the system's own handling of '/', '.' and '..', so the path must be
    // made absolute before it is added. With no buffer the call returns the size including the
    // terminator.
    DWORD n = GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return w;
    std::wstring full(n, L'\0');
    DWORD got = GetFullPathNameW(w.c_str(), n, &full[0], nullptr);
    // Success returns the length without the terminator, so got >= n means the full path grew
    // between the two calls.
    if (got == 0 || got >= n)
        return w;
    full.resize(got);
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\')
        return L"\\\\?\\" + full;
    // A network path loses its two leading backslashes: \\server\share becomes
    // \\?\UNC\server\share. Device paths such as \\.\name are excluded and come back as they were
    // given.
    if (full.size() >= 3 && full[0] == L'\\' && full[1] == L'\\' && full[2] != L'?' && full[2] != L'.')
        return L"\\\\?\\UNC\\" + full.substr(2);
    return w;
}

char Separator()
{
    return '\\';
}

bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

std::string GetEnv(const char* name)
{
    const std::wstring wname = Widen(name);
    DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
    if (n == 0)
        return std::string();
    std::wstring value(n, L'\0');
    DWORD got = GetEnvironmentVariableW(wname.c_str(), &value[0], n);
    // The same size rule as in SystemPath: a result of n or more means the value grew after it was
    // measured.
    if (got == 0 || got >= n)
        return std::string();
    return Narrow(value.c_str(), static_cast<int>(got));
}

void SetEnv(const char* name, const std::string& value)
{
    const std::wstring wname = Widen(name);
    // A null value deletes the variable.
    if (value.empty())
        SetEnvironmentVariableW(wname.c_str(), nullptr);
    else
        SetEnvironmentVariableW(wname.c_str(), Widen(value).c_str());
}

bool MakeDir(const std::string& path)
{
    return _wmkdir(SystemPath(path).c_str()) == 0;
}

std::FILE* Open(const std::string& path, const char* mode)
{
    if (path.empty())
        return nullptr;
    return _wfopen(SystemPath(path).c_str(), Widen(mode).c_str());
}

bool Exists(const std::string& path)
{
    return !path.empty() && GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool Remove(const std::string& path)
{
    if (path.empty())
        return false;
    const std::wstring w = SystemPath(path);
    DWORD attributes = GetFileAttributesW(w.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return _wremove(w.c_str()) == 0;
}

std::vector<std::string> ListFiles(const std::string& folder)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW data;
    std::wstring pattern = SystemPath(folder);
    if (pattern.empty() || pattern.back() != L'\\')
        pattern += L'\\';
    // The search needs a wildcard; the folder path alone would find the folder itself, not its
    // contents.
    pattern += L'*';
    HANDLE h = FindFirstFileW(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            continue;
        names.push_back(Narrow(data.cFileName, static_cast<int>(wcslen(data.cFileName))));
    } while (FindNextFileW(h, &data));
    FindClose(h);
    return names;
}

}  // namespace presetfs
}  // namespace qelmar
