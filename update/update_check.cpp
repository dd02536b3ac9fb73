/*
 * Runs the update check on a background thread and supplies its Windows side: environment values,
 * folders and the log file. StartUpdateCheck copies its texts into a heap request, takes a module
 * reference and hands both to UpdateThreadProc, which calls RunUpdateCheck. That function binds
 * logging, fetching and validation to callbacks and leaves their order to RunUpdateCheckCourse.
 * The log folder is worked out again for each line, so no file stays open between messages.
 */
#include <windows.h>

#include <atomic>
#include <memory>

#include "update_config.h"
#include "update/update_win.h"

namespace qelmar {
namespace {

// One per module: each plug-in module links its own copy.
std::atomic<int32_t> updateCheckStarted{0};

struct UpdateCheckRequest {
    std::string id;
    std::string name;
    std::string version;
    std::wstring target;
    HMODULE module = nullptr;  // reference held by the update thread
};

// Session-wide mutex name for one log file: FNV-1a of the path, case and slashes folded.
std::wstring LogLockName(const std::wstring& path)
{
    uint64_t h = 1469598103934665603ull;
    for (wchar_t c : path) {
        // With this folding C:/Logs and c:\logs lead to the same mutex. Hashing also keeps the
        // path's backslashes out of the name, where Windows does not allow them after the Local
        // prefix.
        if (c == L'/')
            c = L'\\';
        else if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
        h = (h ^ static_cast<uint16_t>(c)) * 1099511628211ull;
    }
    wchar_t hex[17];
    for (int i = 0; i < 16; ++i)
        hex[i] = L"0123456789abcdef"[(h >> (60 - 4 * i)) & 0xF];
    hex[16] = L'\0';
    return std::wstring(L"Local\\QelmarUpdateLog-") + hex;
}

DWORD WINAPI UpdateThreadProc(LPVOID param)
{
    // Copied out of the request, which the inner block must destroy first:
    // FreeLibraryAndExitThread does not return, so no destructor would run after it.
    HMODULE module = nullptr;
    {
        std::unique_ptr<UpdateCheckRequest> request(static_cast<UpdateCheckRequest*>(param));
        module = request->module;
        // An exception leaving the thread procedure would end the whole host process.
        try {
            RunUpdateCheck(request->id, request->name, request->version, request->target);
        } catch (...) {
        }
    }
    // Drops the module reference taken for this thread; the module may unload here.
    if (module)
        FreeLibraryAndExitThread(module, 0);
    return 0;
}

}  // namespace

void StartUpdateCheck(const char* id, const char* name, const char* version)
{
    int32_t expected = 0;
    // Exactly one caller gets through, even when several arrive at once. The flag is not reset, so
    // a failed start is not tried again.
    if (!updateCheckStarted.compare_exchange_strong(expected, 1))
        return;
    try {
        auto request = std::make_unique<UpdateCheckRequest>();
        request->id = id ? id : "";
        request->name = name ? name : "";
        request->version = version ? version : "";
        request->target = ReadEnvironment(L"QELMAR_UPDATE_TARGET");
        // Keeps this module loaded until the detached thread has ended.
        if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&UpdateThreadProc),
                                &request->module))
            return;
        HANDLE thread = CreateThread(nullptr, 0, UpdateThreadProc, request.get(), 0, nullptr);
        if (!thread) {
            // No thread exists to give the reference back, so it is dropped here, and the
            // unique_ptr frees the request.
            FreeLibrary(request->module);
            return;
        }
        // The thread owns the request now and may already have deleted it. release() only forgets
        // the pointer and does not touch the object.
        request.release();
        CloseHandle(thread);
    } catch (...) {
    }
}

std::wstring ReadEnvironment(const wchar_t* name)
{
    wchar_t buffer[kMaxEnvChars + 1];
    const DWORD n = GetEnvironmentVariableW(name, buffer, kMaxEnvChars + 1);
    // Up to 1023 characters fit. For a longer value the call returns the size needed, which ends
    // up here as empty, the same as unset.
    if (n == 0 || n > kMaxEnvChars)
        return std::wstring();
    return std::wstring(buffer, n);
}

std::wstring ManifestUrl()
{
    std::wstring url = ReadEnvironment(L"QELMAR_UPDATE_MANIFEST");
    if (url.empty())
        url = QELMAR_UPDATE_BUILTIN_MANIFEST_URL;
    return url;
}

std::wstring UpdateDirectory()
{
    return ChooseUpdateDirectory(ReadEnvironment(L"QELMAR_UPDATE_DIR"), ReadEnvironment(L"LOCALAPPDATA"));
}

void CreateDirectoryChain(const std::wstring& path)
{
    // Creation fails for folders that already exist, so the results are ignored.
    for (const std::wstring& step : DirectoryChainSteps(path))
        CreateDirectoryW(step.c_str(), nullptr);
}

void WriteUpdateLog(const std::string& message)
{
    const std::wstring folder = UpdateDirectory();
    CreateDirectoryChain(folder);
    const std::wstring path = JoinPath(folder, L"update.log");
    SYSTEMTIME t{};
    GetLocalTime(&t);
    const std::string line = FormatUpdateLogLine(t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond, message);
    // Append-only handle, one write per line. Writers of the same log also take a named
    // mutex (bounded wait), since not every file system appends atomically (Wine does not).
    HANDLE lock = CreateMutexW(nullptr, FALSE, LogLockName(path).c_str());
    const DWORD wait = lock ? WaitForSingleObject(lock, 5000) : WAIT_FAILED;
    // An abandoned mutex also belongs to this thread now and must be released. After a timeout the
    // line is still written, but without ownership there is nothing to release.
    const bool locked = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
        CloseHandle(file);
    }
    if (locked)
        ReleaseMutex(lock);
    if (lock)
        CloseHandle(lock);
}

void RunUpdateCheck(const std::string& id, const std::string& name, const std::string& version,
                    const std::wstring& target)
{
    (void)target;  // carried for the request, not used
    const std::wstring url = ManifestUrl();
    UpdateCheckIo io;
    io.log = [](const std::string& m) { WriteUpdateLog(m); };
    // Capturing url by reference works because the course runs to its end before this function
    // returns.
    io.fetch = [&url](std::vector<uint8_t>& body) { return HttpGet(url, body); };
    io.validate = [&](const std::string& text) { return ValidateManifest(text, id, version); };
    RunUpdateCheckCourse(id, name, version, WideToUtf8(url), io);
}

}  // namespace qelmar
