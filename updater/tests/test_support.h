// Files, folders and child processes for the updater tests.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace updater_test {

// A fresh folder under the temporary path, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    // Folder path with a trailing backslash.
    const std::wstring& path() const { return path_; }
    std::wstring file(const std::wstring& name) const { return path_ + name; }

private:
    std::wstring path_;
};

std::string MakeImage(size_t size, unsigned seed);  // "MZ" then pseudo-random bytes
bool WriteBytes(const std::wstring& path, const std::string& bytes);
bool ReadBytes(const std::wstring& path, std::string* bytes);
bool Exists(const std::wstring& path);
std::vector<std::string> ReadLogLines(const std::wstring& path);  // split at "\r\n"

std::wstring ExeDir();  // folder of the running test program, trailing backslash

// Starts exe (a path) with the arguments; false when it cannot be started.
bool StartProcess(const std::wstring& exe, const std::wstring& args, PROCESS_INFORMATION* pi);
// Runs to the end (or kills after timeoutMs) and returns the exit code, -1 when it did not run.
int RunProcess(const std::wstring& exe, const std::wstring& args, uint32_t timeoutMs);
// Ends a child started by StartProcess and closes its handles.
void FinishProcess(PROCESS_INFORMATION* pi, uint32_t timeoutMs);

}  // namespace updater_test
