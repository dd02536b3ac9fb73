// QelmarUpdater: puts a verified new build of an installed file into place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelmar::updater {

enum ExitCode : int {
    kExitDone = 0,
    kExitCommandLine = 1,
    kExitMissingArgs = 2,
    kExitUnusable = 3,
    kExitBackup = 4,
    kExitSwap = 5,
    kExitSanity = 6,
    kExitDigest = 7,
};

struct Options {
    std::wstring target;
    std::wstring newFile;
    std::wstring backup;
    std::wstring sha256;
    std::wstring log;
    uint32_t pid = 0;
};

// Pauses of one run; the release program uses the defaults.
struct Timing {
    uint32_t retryPauseMs = 250;
    uint32_t hostWaitMs = 600000;
    uint32_t unopenablePauseMs = 3000;
};

constexpr int kSwapRetries = 120;
constexpr int kRollbackRetries = 30;

// Splits a command line with CommandLineToArgvW; false when it cannot be split.
bool SplitCommandLine(const wchar_t* commandLine, std::vector<std::wstring>* tokens);

// Reads the options from the tokens after the first (the program).
Options ParseOptions(const std::vector<std::wstring>& tokens);

struct LogTime {
    int year, month, day, hour, minute, second;
};

// One log line of at most 511 bytes; a long message is cut at a character boundary, the line end kept.
std::string FormatLogLine(const LogTime& time, const std::string& message);

// Empty path: no logging.
void SetLogPath(const std::wstring& path);
void WriteLogLine(const std::string& message);

// "MZ" and a size above 4,096 bytes (and below 2 GiB).
bool UsableImage(size_t bytesRead, const unsigned char* head, int64_t size);
bool IsUsableBinary(const std::wstring& path);

// Lower-case hex SHA-256 of the file, or "" on failure.
std::string HashFileSha256(const std::wstring& path);

// The new build, opened once for reading and renaming. Others may only read it while it is open,
// so the bytes checked and hashed through it are the bytes moved into place.
class NewBuild {
public:
    NewBuild() = default;
    ~NewBuild();
    NewBuild(const NewBuild&) = delete;
    NewBuild& operator=(const NewBuild&) = delete;

    bool open(const std::wstring& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }

    bool isUsable();
    std::string sha256();
    // Renames the opened file onto destination, replacing it; up to 4*n attempts, a pause after each
    // failed one. On failure *lastError holds the error of the final attempt.
    bool moveWithRetry(const std::wstring& destination, int n, uint32_t pauseMs, uint32_t* lastError);

private:
    void* handle_ = nullptr;
};

// MoveFileExW with replace and write-through; up to 4*n attempts, a pause after each failed one.
bool MoveWithRetry(const std::wstring& source, const std::wstring& destination, int n, uint32_t pauseMs,
                   uint32_t* lastError);

// Waits for the host process to exit, logging the outcome.
void WaitForHostExit(uint32_t pid, const Timing& timing);

// True when both paths name the same file: same full path (case-insensitive) or same file identity.
bool SameFile(const std::wstring& a, const std::wstring& b);

// After the swap: "done" when the target is usable, otherwise rolls back. Only a backup written by
// this run is moved back; without one, the failed new build is deleted.
int CheckOrRollBack(const std::wstring& target, const std::wstring& backup, bool backupMade, const Timing& timing);

// Runs every step after parsing, with the log path already set.
int RunUpdater(Options options, const Timing& timing);

// The whole program for one command line.
int UpdaterMain(const wchar_t* commandLine, const Timing& timing);

}  // namespace qelmar::updater
