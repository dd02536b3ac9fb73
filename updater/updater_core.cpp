#include "updater/updater_core.h"

#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "update/wide_utf8.h"

namespace qelmar::updater {

namespace {

constexpr size_t kMaxLineBytes = 511;
constexpr size_t kChunkBytes = 65536;
constexpr int64_t kMinImageBytes = 4096;
constexpr int64_t kMaxImageBytes = 0x7FFFFFFF;

std::wstring& LogPathStore()
{
    static std::wstring path;
    return path;
}

std::string Signed(uint32_t value)
{
    return std::to_string(static_cast<int32_t>(value));
}

std::wstring FullPath(const std::wstring& path)
{
    if (path.empty())
        return std::wstring();
    DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (n == 0)
        return std::wstring();
    std::wstring full(n, L'\0');
    DWORD got = GetFullPathNameW(path.c_str(), n, &full[0], nullptr);
    if (got == 0 || got >= n)
        return std::wstring();
    full.resize(got);
    return full;
}

// Hashes chunks from read(buffer, size) -> bytes read, 0 at the end, -1 on a read error.
template <class Read>
std::string HashChunks(Read read)
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    std::string hex;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0)
        return hex;
    if (BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0) != 0) {
        BCryptCloseAlgorithmProvider(alg, 0);
        return hex;
    }
    std::vector<unsigned char> buffer(kChunkBytes, 0);
    bool ok = true;
    for (;;) {
        long got = read(buffer.data(), buffer.size());
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        BCryptHashData(hash, buffer.data(), static_cast<ULONG>(got), 0);
    }
    unsigned char digest[32] = {};
    if (ok && BCryptFinishHash(hash, digest, sizeof digest, 0) == 0) {
        static const char kDigits[] = "0123456789abcdef";
        hex.reserve(64);
        for (unsigned char b : digest) {
            hex.push_back(kDigits[b >> 4]);
            hex.push_back(kDigits[b & 15]);
        }
    }
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    return hex;
}

// Calls attempt() up to 4*n times with a pause after every failure; keeps the final error.
template <class Attempt>
bool Retry(int n, uint32_t pauseMs, uint32_t* lastError, Attempt attempt)
{
    DWORD error = 0;
    for (int i = 0; i < 4 * n; ++i) {
        if (attempt())
            return true;
        error = GetLastError();
        Sleep(pauseMs);
    }
    if (lastError)
        *lastError = error;
    SetLastError(error);
    return false;
}

bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION* info)
{
    HANDLE h = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BOOL ok = GetFileInformationByHandle(h, info);
    CloseHandle(h);
    return ok != FALSE;
}

}  // namespace

bool SplitCommandLine(const wchar_t* commandLine, std::vector<std::wstring>* tokens)
{
    int count = 0;
    wchar_t** argv = CommandLineToArgvW(commandLine, &count);
    if (!argv)
        return false;
    tokens->clear();
    for (int i = 0; i < count; ++i)
        tokens->emplace_back(argv[i]);
    LocalFree(argv);
    return true;
}

Options ParseOptions(const std::vector<std::wstring>& tokens)
{
    Options o;
    for (size_t i = 1; i < tokens.size(); ++i) {
        const std::wstring& t = tokens[i];
        std::wstring* slot = nullptr;
        bool isPid = false;
        if (t == L"--target")
            slot = &o.target;
        else if (t == L"--new")
            slot = &o.newFile;
        else if (t == L"--backup")
            slot = &o.backup;
        else if (t == L"--sha256")
            slot = &o.sha256;
        else if (t == L"--log")
            slot = &o.log;
        else if (t == L"--pid")
            isPid = true;
        else
            continue;
        std::wstring value;
        if (i + 1 < tokens.size())
            value = tokens[++i];
        if (isPid)
            o.pid = static_cast<uint32_t>(std::wcstoul(value.c_str(), nullptr, 10));
        else
            *slot = value;
    }
    return o;
}

std::string FormatLogLine(const LogTime& t, const std::string& message)
{
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "[%04d-%02d-%02d %02d:%02d:%02d] updater: ", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    std::string line = prefix;
    size_t room = kMaxLineBytes - 2 > line.size() ? kMaxLineBytes - 2 - line.size() : 0;
    size_t take = message.size();
    if (take > room) {
        take = room;
        // Do not split a UTF-8 sequence.
        while (take > 0 && (static_cast<unsigned char>(message[take]) & 0xC0) == 0x80)
            --take;
    }
    line.append(message, 0, take);
    line += "\r\n";
    return line;
}

void SetLogPath(const std::wstring& path)
{
    LogPathStore() = path;
}

void WriteLogLine(const std::string& message)
{
    const std::wstring& path = LogPathStore();
    if (path.empty())
        return;
    FILE* f = _wfopen(path.c_str(), L"ab");
    if (!f)
        return;
    SYSTEMTIME st;
    GetLocalTime(&st);
    LogTime t{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
    std::fputs(FormatLogLine(t, message).c_str(), f);
    std::fclose(f);
}

bool UsableImage(size_t bytesRead, const unsigned char* head, int64_t size)
{
    return bytesRead == 2 && head[0] == 'M' && head[1] == 'Z' && size > kMinImageBytes && size <= kMaxImageBytes;
}

bool IsUsableBinary(const std::wstring& path)
{
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return false;
    unsigned char head[2] = {};
    size_t got = std::fread(head, 1, 2, f);
    int64_t size = -1;
    if (_fseeki64(f, 0, SEEK_END) == 0)
        size = _ftelli64(f);
    std::fclose(f);
    return UsableImage(got, head, size);
}

std::string HashFileSha256(const std::wstring& path)
{
    FILE* f = _wfopen(path.c_str(), L"rb");
    if (!f)
        return std::string();
    std::string hex = HashChunks([f](unsigned char* buf, size_t size) -> long {
        size_t got = std::fread(buf, 1, size, f);
        if (got == 0 && std::ferror(f))
            return -1;
        return static_cast<long>(got);
    });
    std::fclose(f);
    return hex;
}

NewBuild::~NewBuild()
{
    close();
}

bool NewBuild::open(const std::wstring& path)
{
    close();
    // No write or delete sharing: nobody can change, rename or delete the file while it is held.
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_WRITE_THROUGH, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    handle_ = h;
    return true;
}

void NewBuild::close()
{
    if (handle_) {
        CloseHandle(static_cast<HANDLE>(handle_));
        handle_ = nullptr;
    }
}

bool NewBuild::isUsable()
{
    HANDLE h = static_cast<HANDLE>(handle_);
    if (!h)
        return false;
    LARGE_INTEGER zero{};
    LARGE_INTEGER size{};
    if (!SetFilePointerEx(h, zero, nullptr, FILE_BEGIN) || !GetFileSizeEx(h, &size))
        return false;
    unsigned char head[2] = {};
    DWORD got = 0;
    size_t total = 0;
    while (total < 2) {
        if (!ReadFile(h, head + total, static_cast<DWORD>(2 - total), &got, nullptr))
            return false;
        if (got == 0)
            break;
        total += got;
    }
    return UsableImage(total, head, size.QuadPart);
}

std::string NewBuild::sha256()
{
    HANDLE h = static_cast<HANDLE>(handle_);
    LARGE_INTEGER zero{};
    if (!h || !SetFilePointerEx(h, zero, nullptr, FILE_BEGIN))
        return std::string();
    return HashChunks([h](unsigned char* buf, size_t size) -> long {
        DWORD got = 0;
        if (!ReadFile(h, buf, static_cast<DWORD>(size), &got, nullptr))
            return -1;
        return static_cast<long>(got);
    });
}

bool NewBuild::moveWithRetry(const std::wstring& destination, int n, uint32_t pauseMs, uint32_t* lastError)
{
    HANDLE h = static_cast<HANDLE>(handle_);
    std::wstring full = FullPath(destination);
    if (full.empty())
        full = destination;
    const size_t nameBytes = full.size() * sizeof(wchar_t);
    std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes, 0);
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(info->FileName, full.c_str(), nameBytes);
    return Retry(n, pauseMs, lastError, [&] {
        if (!h) {
            SetLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        return SetFileInformationByHandle(h, FileRenameInfo, info, static_cast<DWORD>(buffer.size())) != FALSE;
    });
}

bool MoveWithRetry(const std::wstring& source, const std::wstring& destination, int n, uint32_t pauseMs,
                   uint32_t* lastError)
{
    return Retry(n, pauseMs, lastError, [&] {
        return MoveFileExW(source.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) !=
               FALSE;
    });
}

void WaitForHostExit(uint32_t pid, const Timing& timing)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (process) {
        DWORD result = WaitForSingleObject(process, timing.hostWaitMs);
        CloseHandle(process);
        if (result == WAIT_OBJECT_0)
            WriteLogLine("host pid " + Signed(pid) + " exited");
        else
            WriteLogLine("host pid " + Signed(pid) + " wait timed out");
        return;
    }
    WriteLogLine("pid " + Signed(pid) + " not openable, waiting 3 s");
    Sleep(timing.unopenablePauseMs);
}

bool SameFile(const std::wstring& a, const std::wstring& b)
{
    std::wstring fa = FullPath(a);
    std::wstring fb = FullPath(b);
    if (!fa.empty() && !fb.empty() && CompareStringOrdinal(fa.c_str(), -1, fb.c_str(), -1, TRUE) == CSTR_EQUAL)
        return true;
    BY_HANDLE_FILE_INFORMATION ia{};
    BY_HANDLE_FILE_INFORMATION ib{};
    if (!FileIdentity(a, &ia) || !FileIdentity(b, &ib))
        return false;
    return ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

int CheckOrRollBack(const std::wstring& target, const std::wstring& backup, bool backupMade, const Timing& timing)
{
    if (IsUsableBinary(target)) {
        WriteLogLine("done");
        return kExitDone;
    }
    WriteLogLine("new build failed the sanity check, rolling back");
    bool restored;
    if (backupMade) {
        restored = MoveWithRetry(backup, target, kRollbackRetries, timing.retryPauseMs, nullptr);
    } else {
        // Nothing was installed before this run: remove the failed build, leave any old backup alone.
        WriteLogLine("no backup from this run, removing the new build");
        restored =
            Retry(kRollbackRetries, timing.retryPauseMs, nullptr, [&] { return DeleteFileW(target.c_str()) != FALSE; });
    }
    WriteLogLine(restored ? "rollback done" : "rollback failed");
    return kExitSanity;
}

int RunUpdater(Options o, const Timing& timing)
{
    if (o.target.empty() || o.newFile.empty()) {
        WriteLogLine("missing --target or --new");
        return kExitMissingArgs;
    }
    if (o.backup.empty())
        o.backup = o.target + L".bak";
    WriteLogLine("start target=" + WideToUtf8(o.target) + " new=" + WideToUtf8(o.newFile) +
                 " backup=" + WideToUtf8(o.backup));

    if (SameFile(o.backup, o.target) || SameFile(o.backup, o.newFile)) {
        WriteLogLine("backup must not be the target or the new file, aborting");
        return kExitBackup;
    }

    NewBuild build;
    if (!build.open(o.newFile) || !build.isUsable()) {
        WriteLogLine("new file is not a usable binary, aborting");
        return kExitUnusable;
    }
    if (o.sha256.empty()) {
        WriteLogLine("no --sha256 given, refusing to swap unverified bytes");
        return kExitDigest;
    }
    const std::string hex = build.sha256();
    WriteLogLine("sha256 of new file = " + hex);
    if (hex.empty() || WideToUtf8(o.sha256) != hex) {
        WriteLogLine("sha256 mismatch, aborting before the swap");
        return kExitDigest;
    }
    WriteLogLine("sha256 verified against the manifest");

    if (o.pid != 0)
        WaitForHostExit(o.pid, timing);

    bool backupMade = false;
    if (GetFileAttributesW(o.target.c_str()) != INVALID_FILE_ATTRIBUTES) {
        DeleteFileW(o.backup.c_str());
        if (!CopyFileW(o.target.c_str(), o.backup.c_str(), FALSE)) {
            DWORD error = GetLastError();
            WriteLogLine("cannot create backup, aborting (error " + Signed(error) + ")");
            return kExitBackup;
        }
        backupMade = true;
        WriteLogLine("backup written " + WideToUtf8(o.backup));
    }

    uint32_t error = 0;
    if (!build.moveWithRetry(o.target, kSwapRetries, timing.retryPauseMs, &error)) {
        WriteLogLine("swap failed (error " + Signed(error) + "), target left untouched");
        return kExitSwap;
    }
    build.close();
    WriteLogLine("swapped in new build");
    return CheckOrRollBack(o.target, o.backup, backupMade, timing);
}

int UpdaterMain(const wchar_t* commandLine, const Timing& timing)
{
    std::vector<std::wstring> tokens;
    if (!SplitCommandLine(commandLine, &tokens))
        return kExitCommandLine;
    Options o = ParseOptions(tokens);
    SetLogPath(o.log);
    return RunUpdater(o, timing);
}

}  // namespace qelmar::updater
