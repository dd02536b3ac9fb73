// Helpers for the Windows update tests: the loopback test server's files, temporary log
// folders, environment overrides and log reading.
#pragma once

#include <windows.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "update/update_core.h"
#include "update/wide_utf8.h"

namespace qelmar::test {

// Whole-string ECMAScript match (gmock's own regex is a reduced syntax on Windows).
MATCHER_P(FullyMatches, pattern, std::string("matches ") + pattern)
{
    // The whole text has to match, so a pattern needs no ^ or $. Building a std::string first lets
    // the matcher take C strings as well.
    return std::regex_match(std::string(arg), std::regex(pattern));
}

inline std::wstring Widen(const std::string& s)
{
    // MultiByteToWideChar treats a source length of 0 as an error, so empty text has to return
    // before the calls below.
    if (s.empty())
        return std::wstring();
    // The first call has no buffer and only returns the number of UTF-16 units needed. Passing the
    // byte length keeps a terminator out of that count, so w gets exactly the size of the text.
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), &w[0], n);
    return w;
}

inline bool ReadWholeFile(const std::wstring& path, std::string& out)
{
    // Sharing read, write and delete access lets a log be read while another thread still has it
    // open for appending.
    HANDLE f = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (f == INVALID_HANDLE_VALUE)
        return false;
    // Cleared only after a successful open, so on a false return out keeps what it held before.
    out.clear();
    char buf[65536];
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with zero bytes, so the count must be tested as
    // well as the result.
    while (ReadFile(f, buf, sizeof buf, &got, nullptr) && got > 0)
        out.append(buf, got);
    CloseHandle(f);
    return true;
}

// The fixture's folder (QELMAR_TEST_SERVER_DIR), or "" when the tests run without it.
inline std::wstring ServerDir()
{
    wchar_t buf[1024];
    DWORD n = GetEnvironmentVariableW(L"QELMAR_TEST_SERVER_DIR", buf, 1024);
    // When the buffer is too small the call returns the size needed, here more than 1024, so an
    // overlong value counts as unset.
    return n == 0 || n >= 1024 ? std::wstring() : std::wstring(buf, n);
}

inline std::string ServerFile(const char* name)
{
    // s stays empty if the file cannot be opened, so callers see a missing file as an empty one.
    std::string s;
    ReadWholeFile(ServerDir() + L"\\" + Widen(name), s);
    return s;
}

inline int ServerValue(const char* key)
{
    // The file is read again on each call, so a port written late is still found. Pairs are a word
    // and an integer, and a key that is not found gives 0, which QELMAR_REQUIRE_SERVER reports as
    // a missing port.
    std::istringstream in(ServerFile("server.txt"));
    std::string k;
    int v = 0;
    while (in >> k >> v)
        if (k == key)
            return v;
    return 0;
}

// A missing server is a failure, not a skip: a skipped test would count as passed.
#define QELMAR_REQUIRE_SERVER()                                                                                        \
    do {                                                                                                               \
        if (::qelmar::test::ServerDir().empty())                                                                       \
            GTEST_FAIL() << "QELMAR_TEST_SERVER_DIR unset (run through ctest)";                                        \
        if (::qelmar::test::ServerValue("port") <= 0)                                                                  \
            GTEST_FAIL() << "the test server has not written its port to server.txt";                                  \
    } while (0)

inline std::wstring ServerUrl(const std::string& path)
{
    // The path follows the port directly, so it must bring its own leading slash.
    return Widen("http://127.0.0.1:" + std::to_string(ServerValue("port")) + path);
}

inline std::vector<uint8_t> FromHex(const std::string& hex)
{
    std::vector<uint8_t> out;
    // Two digits make one byte, so "010001" gives 01 00 01, and an odd last digit is dropped.
    // std::stoi throws on a pair such as "zz".
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// The throwaway key of this test run.
inline const RsaPublicKey& ServerKey()
{
    // The lambda runs once, at the first call, so key.txt must be complete by then.
    static const RsaPublicKey key = [] {
        RsaPublicKey k{};
        std::istringstream in(ServerFile("key.txt"));
        std::string n, e;
        in >> n >> e;
        const auto nb = FromHex(n), eb = FromHex(e);
        // Nothing is copied unless both parts have exactly the sizes of the destination arrays.
        if (nb.size() == 256 && eb.size() == 3) {
            std::copy(nb.begin(), nb.end(), k.modulus);
            std::copy(eb.begin(), eb.end(), k.exponent);
        }
        return k;
    }();
    return key;
}

// Request lines "path<TAB>user agent" recorded by the server.
inline std::vector<std::string> ServerRequests()
{
    std::vector<std::string> lines;
    std::istringstream in(ServerFile("requests.log"));
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Overrides one environment variable for the object's lifetime and restores the earlier state in
// the destructor. The whole process sees the change, and overlapping overrides of one variable
// must end in reverse order of creation.
class ScopedEnv {
public:
    ScopedEnv(const wchar_t* name, const wchar_t* value) : name_(name)
    {
        wchar_t buf[32768];
        DWORD n = GetEnvironmentVariableW(name, buf, 32768);
        // A length of 0 stands for unset as well as empty, and in both cases the destructor
        // removes the variable.
        had_ = n > 0 && n < 32768;
        if (had_)
            old_.assign(buf, n);
        // A null value removes the variable, so a test can also run with it unset.
        SetEnvironmentVariableW(name, value);
    }
    ScopedEnv(const wchar_t* name, const std::wstring& value) : ScopedEnv(name, value.c_str()) {}
    ~ScopedEnv() { SetEnvironmentVariableW(name_.c_str(), had_ ? old_.c_str() : nullptr); }
    // A copy would restore the old value a second time, possibly over a newer override.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::wstring name_;
    std::wstring old_;
    bool had_ = false;
};

// A fresh folder under the temporary folder, set as QELMAR_UPDATE_DIR while alive.
class TempLogDir {
public:
    TempLogDir()
    {
        static std::atomic<int> counter{0};
        wchar_t tmp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, tmp);
        // The process id separates test processes running in parallel, and the counter separates
        // objects made within one tick. Neither the unique folder nor logs below it is created
        // here, so the log writer has to create both levels.
        dir_ = std::wstring(tmp) + L"qelmar-update-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(counter++) + L"\\logs";
        env_ = std::make_unique<ScopedEnv>(L"QELMAR_UPDATE_DIR", dir_);
    }
    const std::wstring& dir() const { return dir_; }
    std::wstring logPath() const { return dir_ + L"\\update.log"; }
    std::string raw() const
    {
        std::string s;
        ReadWholeFile(logPath(), s);
        return s;
    }
    // The messages of update.log; every line must carry the time stamp and CR LF.
    std::vector<std::string> messages() const
    {
        static const std::regex stamp(R"(^\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\] )");
        std::vector<std::string> out;
        const std::string s = raw();
        size_t pos = 0;
        while (pos < s.size()) {
            size_t end = s.find("\r\n", pos);
            if (end == std::string::npos) {
                ADD_FAILURE() << "unterminated log line: " << s.substr(pos);
                break;
            }
            std::string line = s.substr(pos, end - pos);
            EXPECT_TRUE(std::regex_search(line, stamp)) << line;
            // The stamp takes 22 characters: a bracket, 19 for date and time, then a bracket and a
            // blank. A shorter line is kept whole, because substr would throw.
            out.push_back(line.size() >= 22 ? line.substr(22) : line);
            pos = end + 2;
        }
        return out;
    }
    // Waits (bounded) until some message equals or starts with the given text.
    bool waitFor(const std::string& prefix, int count, unsigned timeoutMs) const
    {
        const ULONGLONG end = GetTickCount64() + timeoutMs;
        // The log is read at least once, even with a timeout of 0.
        do {
            int n = 0;
            std::string s = raw();
            // The "] " that ends the stamp ties the prefix to the start of a message. Searching
            // the raw text, unlike messages(), adds no test failure when a line is still
            // incomplete.
            for (size_t p = s.find("] " + prefix); p != std::string::npos; p = s.find("] " + prefix, p + 1))
                ++n;
            if (n >= count)
                return true;
            Sleep(20);
        } while (GetTickCount64() < end);
        return false;
    }

private:
    std::wstring dir_;
    std::unique_ptr<ScopedEnv> env_;
};

}  // namespace qelmar::test
