/*
 * Gives the tests folders that clean up after themselves, repeatable file contents, whole-file
 * reads and writes, and child processes with a time limit. A child goes through StartProcess,
 * which fills a PROCESS_INFORMATION, and then FinishProcess, which kills it if it is still
 * running, closes both handles and zeroes the structure; RunProcess wraps the two. Folder paths
 * end in a backslash, so a name can be appended directly.
 */
#include "updater/tests/test_support.h"

#include <cstdio>

namespace updater_test {

namespace {

// Works depth first, since RemoveDirectoryW removes only an empty folder. dir must end in a
// backslash, because "*" and the entry names are appended to it as they are.
void RemoveTree(const std::wstring& dir)
{
    WIN32_FIND_DATAW fd;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &fd);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            std::wstring name = fd.cFileName;
            if (name == L"." || name == L"..")
                continue;
            std::wstring full = dir + name;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(full + L"\\");
            } else {
                // DeleteFileW refuses a read-only file, so the attributes are reset first.
                SetFileAttributesW(full.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileW(full.c_str());
            }
        } while (FindNextFileW(find, &fd));
        FindClose(find);
    }
    RemoveDirectoryW(dir.c_str());
}

}  // namespace

TempDir::TempDir()
{
    // The process id keeps test programs that run at the same time apart, the counter the folders
    // within one program.
    static unsigned counter = 0;
    wchar_t base[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, base);
    for (;;) {
        wchar_t name[64];
        swprintf(name, 64, L"qelmar-updater-%lu-%u\\", GetCurrentProcessId(), ++counter);
        path_ = std::wstring(base) + name;
        if (CreateDirectoryW(path_.c_str(), nullptr))
            break;
        // Only a taken name is worth another number; with any other error the loop would not end,
        // so the path is left empty for the caller to check.
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            path_.clear();
            break;
        }
    }
}

TempDir::~TempDir()
{
    if (!path_.empty())
        RemoveTree(path_);
}

// A xorshift generator started from the seed: the same size and seed give the same bytes again, so
// tests can tell files apart by content.
std::string MakeImage(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t x = 2463534242u ^ (seed * 2654435761u);
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x & 0xFF);
    }
    if (size > 0)
        bytes[0] = 'M';
    if (size > 1)
        bytes[1] = 'Z';
    return bytes;
}

bool WriteBytes(const std::wstring& path, const std::string& bytes)
{
    FILE* f = _wfopen(path.c_str(), L"wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose writes out what is still buffered, so its failure counts too. It stands first so that
    // the file is closed even after a short write.
    return std::fclose(f) == 0 && ok;
}

bool ReadBytes(const std::wstring& path, std::string* bytes)
{
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return false;
    bytes->clear();
    char buf[4096];
    size_t got;
    while ((got = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes->append(buf, got);
    std::fclose(f);
    return true;
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> ReadLogLines(const std::wstring& path)
{
    std::vector<std::string> lines;
    std::string text;
    if (!ReadBytes(path, &text))
        return lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));  // an unterminated tail
    return lines;
}

std::wstring ExeDir()
{
    wchar_t path[MAX_PATH * 2] = {};
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH * 2);
    std::wstring p(path, n);
    size_t slash = p.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

bool StartProcess(const std::wstring& exe, const std::wstring& args, PROCESS_INFORMATION* pi)
{
    std::wstring line = L"\"" + exe + L"\"";
    if (!args.empty())
        line += L" " + args;
    STARTUPINFOW si{};
    si.cb = sizeof si;
    *pi = PROCESS_INFORMATION{};
    // CreateProcessW may write into the command line, so it gets the string's own buffer and not a
    // constant.
    return CreateProcessW(exe.c_str(), &line[0], nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si,
                          pi) != FALSE;
}

void FinishProcess(PROCESS_INFORMATION* pi, uint32_t timeoutMs)
{
    if (!pi->hProcess)
        return;
    if (WaitForSingleObject(pi->hProcess, timeoutMs) != WAIT_OBJECT_0) {
        TerminateProcess(pi->hProcess, 99);
        WaitForSingleObject(pi->hProcess, 10000);
    }
    CloseHandle(pi->hThread);
    CloseHandle(pi->hProcess);
    *pi = PROCESS_INFORMATION{};
}

int RunProcess(const std::wstring& exe, const std::wstring& args, uint32_t timeoutMs)
{
    PROCESS_INFORMATION pi;
    if (!StartProcess(exe, args, &pi))
        return -1;
    // Stays -1 on a time-out as well; FinishProcess with a wait of 0 then kills the child.
    int code = -1;
    if (WaitForSingleObject(pi.hProcess, timeoutMs) == WAIT_OBJECT_0) {
        DWORD exitCode = 0;
        if (GetExitCodeProcess(pi.hProcess, &exitCode))
            code = static_cast<int>(exitCode);
    }
    FinishProcess(&pi, 0);
    return code;
}

}  // namespace updater_test
