/*
 * Tests the Windows side of the update client from the bottom up: hashing, signatures, manifest
 * validation, download, the complete check, environment settings and the log file. Tests that need
 * the loopback server begin with QELMAR_REQUIRE_SERVER and take signed files and URLs from it.
 * Settings travel through environment variables, which ScopedEnv holds for one scope, and a
 * TempLogDir gives a test or case its own log to inspect. The last test also starts this same
 * program as child processes to write to one log together.
 */
#include "update/update_win.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "update/update_test_seam.h"
#include "update/tests/win_test_support.h"

namespace qelmar {
namespace {

using test::FullyMatches;
using test::ScopedEnv;
using test::ServerFile;
using test::ServerKey;
using test::ServerUrl;
using test::TempLogDir;
using test::Widen;
using testing::ElementsAre;

// Copies by length rather than up to a terminator, so zero bytes inside a binary signature
// survive.
std::vector<uint8_t> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

// Trusts the run's throwaway key while alive.
class TrustServerKey {
public:
    TrustServerKey() { SetTrustedManifestKeyForTesting(&ServerKey()); }
    // Runs also when a failed ASSERT returns early, so the override cannot leak into the next
    // test.
    ~TrustServerKey() { SetTrustedManifestKeyForTesting(nullptr); }
};

// Covers an empty input, a short one and a million bytes, which spans many 64-byte SHA-256 blocks.
TEST(Sha256Digest, KnownVectors)
{
    struct Case {
        std::string in;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(Sha256Digest(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), out));
        // The label is cut to eight characters so that a failure does not print the million-byte
        // input.
        EXPECT_EQ(out, test::FromHex(c.hex)) << c.in.substr(0, 8);
    }
}

TEST(VerifySignature, OpensslSignaturesThroughCng)
{
    QELMAR_REQUIRE_SERVER();
    const auto payload = Bytes(ServerFile("payload.json"));
    const auto sig = Bytes(ServerFile("payload.sig"));
    ASSERT_FALSE(payload.empty());
    // 256 bytes is a 2048-bit RSA signature. The edits below rely on this size: they touch index
    // 100 and copy the first 255 bytes.
    ASSERT_EQ(sig.size(), 256u);

    auto flippedPayload = payload;
    // The non-empty check above keeps this index in range. XOR with a single bit guarantees that
    // the byte really changes.
    flippedPayload[payload.size() / 3] ^= 0x20;
    auto flippedSig = sig;
    flippedSig[100] ^= 0x01;
    const std::vector<uint8_t> shortSig(sig.begin(), sig.begin() + 255);
    auto longSig = sig;
    longSig.push_back(0);
    // Edits a copy, so the shared key stays intact. Only the exponent differs, so a successful
    // verification would mean that it is being ignored.
    RsaPublicKey otherExponent = ServerKey();
    otherExponent.exponent[2] = 0x03;

    // The members are references, so the vectors and keys above must outlive the array.
    struct Case {
        const char* name;
        const RsaPublicKey& key;
        const std::vector<uint8_t>& payload;
        const std::vector<uint8_t>& sig;
        bool ok;
    } cases[] = {
        {"valid", ServerKey(), payload, sig, true},
        {"payload byte flipped", ServerKey(), flippedPayload, sig, false},
        {"signature bit flipped", ServerKey(), payload, flippedSig, false},
        {"255-byte signature", ServerKey(), payload, shortSig, false},
        {"257-byte signature", ServerKey(), payload, longSig, false},
        {"built-in key", BuiltinManifestKey(), payload, sig, false},
        {"other exponent", otherExponent, payload, sig, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VerifyRsaSha256Signature(c.key, c.payload, c.sig), c.ok) << c.name;
}

TEST(ValidateManifest, TrustedKeyAndHttpAllowance)
{
    QELMAR_REQUIRE_SERVER();
    const std::string ok = ServerFile("manifest_ok.json");
    const std::string http = ServerFile("manifest_http.json");
    ASSERT_FALSE(ok.empty());

    // Modules trust only the built-in key.
    EXPECT_EQ(ValidateManifest(ok, "qelmar-eq", "1.1.2").reason, "bad-signature");

    // Must come after the check above, which needs the test key to be still untrusted. From here
    // on the same text passes the signature, and the other reasons become reachable.
    TrustServerKey trust;
    EXPECT_EQ(ValidateManifest(ok, "qelmar-eq", "1.1.2").reason, "ok");
    EXPECT_EQ(ValidateManifest(ok, "qelmar-compressor", "1.1.1").reason, "ok");
    EXPECT_EQ(ValidateManifest(ok, "qelmar-other", "1.1.2").reason, "plugin-not-in-manifest");
    // The manifest offers 1.1.3 for this id: 1.1.2 is told "ok" above, while an installed 1.1.3
    // has nothing newer to get.
    EXPECT_EQ(ValidateManifest(ok, "qelmar-eq", "1.1.3").reason, "already-current");

    // Exactly "1" permits plain http. "11" and the ten-digit value both begin and end with 1, so a
    // comparison of just one character would wrongly let them through. A null value means the
    // variable is unset.
    struct Case {
        const wchar_t* value;
        const char* reason;
    } cases[] = {{nullptr, "insecure-url"}, {L"1", "ok"},           {L"11", "insecure-url"},
                 {L"true", "insecure-url"}, {L"0", "insecure-url"}, {L"1234567891", "insecure-url"}};
    for (const Case& c : cases) {
        ScopedEnv env(L"QELMAR_TEST_ALLOW_HTTP", c.value);
        EXPECT_EQ(ValidateManifest(http, "qelmar-eq", "1.1.2").reason, c.reason)
            << (c.value ? WideToUtf8(c.value) : "(unset)");
    }
}

TEST(HttpGet, LoopbackServer)
{
    QELMAR_REQUIRE_SERVER();
    const std::string manifest = ServerFile("manifest_ok.json");
    // Short limits keep the failing cases quick. The receive limit (2 s) is below the total (3 s),
    // so a body that stalls can fail on a single read, while one that keeps trickling has to be
    // stopped by the total.
    HttpLimits fast;
    fast.resolveMs = fast.connectMs = fast.sendMs = 3000;
    fast.receiveMs = 2000;
    fast.totalMs = 3000;
    const std::wstring closed = Widen("http://127.0.0.1:" + std::to_string(test::ServerValue("closed")) + "/x");

    // The two size cases pin the body limit as inclusive: 1048576 bytes are accepted and 1048577
    // refused. An empty 200 reply counts as success here; it is RunUpdateCheck that treats it as
    // unreachable.
    struct Case {
        const char* name;
        std::wstring url;
        bool ok;
        size_t bodySize;       // checked when ok
        const char* logRegex;  // "" for no log line
        double maxSeconds;
    } cases[] = {
        {"manifest", ServerUrl("/t/get/manifest_ok.json"), true, manifest.size(), "", 5},
        {"not found", ServerUrl("/t/get/missing"), false, 0, "http: status 404", 5},
        {"empty 200", ServerUrl("/t/get/empty"), true, 0, "", 5},
        {"closed port", closed, false, 0, "http: request failed \\d+", 10},
        {"stalled body", ServerUrl("/t/get/stall"), false, 0, "", 10},
        {"slow endless body", ServerUrl("/t/get/slow"), false, 0, "http: body timed out", 10},
        {"fast endless body", ServerUrl("/t/get/endless"), false, 0, "http: body too large", 10},
        {"exactly 1 MiB", ServerUrl("/t/get/size-1048576"), true, 1048576, "", 10},
        {"1 MiB + 1", ServerUrl("/t/get/size-1048577"), false, 0, "http: body too large", 10},
        {"host of 256 characters", Widen("http://" + std::string(256, 'h') + "/x"), false, 0, "http: bad url", 5},
        {"not a url", L"127.0.0.1/x", false, 0, "http: bad url", 5},
        {"empty url", L"", false, 0, "http: bad url", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh log for each case, so the lines read below belong to this request alone.
        TempLogDir log;
        std::vector<uint8_t> body;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(HttpGet(c.url, body, fast), c.ok);
        const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        // The bounds are loose on purpose: they catch a request that ignores its limits, not a
        // slow machine.
        EXPECT_LT(s, c.maxSeconds);
        const auto lines = log.messages();
        std::printf("[ timing   ] %s: %.3f s%s%s\n", c.name, s, lines.empty() ? "" : ", ",
                    lines.empty() ? "" : lines[0].c_str());
        if (c.ok) {
            EXPECT_EQ(body.size(), c.bodySize);
        }
        // An empty pattern starts with the terminator, so it selects the branch that demands an
        // empty log. The stalled body is the one failing case that takes it.
        if (*c.logRegex) {
            EXPECT_THAT(lines, ElementsAre(FullyMatches(c.logRegex)));
        } else {
            EXPECT_THAT(lines, ElementsAre());
        }
    }
    // The loop compares sizes only. This download runs with the default limits and compares the
    // content byte for byte.
    std::vector<uint8_t> body;
    {
        TempLogDir log;
        ASSERT_TRUE(HttpGet(ServerUrl("/t/get/manifest_ok.json"), body));
    }
    EXPECT_EQ(std::string(body.begin(), body.end()), manifest);
}

// The recorded entry is the path, a tab and the user agent. It must end the path before
// "?secret=1#frag" and keep "%20" encoded, neither decoded nor escaped twice. Contains allows for
// other requests in the server's list.
TEST(HttpGet, SendsPathWithoutQueryAndItsUserAgent)
{
    QELMAR_REQUIRE_SERVER();
    TempLogDir log;
    std::vector<uint8_t> body;
    ASSERT_TRUE(HttpGet(ServerUrl("/t/agent/a%20b/manifest_ok.json?secret=1#frag"), body));
    EXPECT_THAT(test::ServerRequests(), testing::Contains("/t/agent/a%20b/manifest_ok.json\tQelmarUpdate/1.0"));
}

// The first log line is built from id, version and URL in the test itself, so a case lists only
// what follows it. Being regexes, the tail entries must escape dots and parentheses.
struct CheckCase {
    const char* name;
    std::string path;
    std::string id;
    std::string version;
    std::vector<std::string> tail;  // regexes of the lines after the "check: id=" line
};

// Runs whole checks and compares the complete log. Each failure has to stop at its own stage: a
// refusal comes after the manifest was fetched, an unreachable manifest ends before validation,
// and a missing id is refused after the opening line has been logged.
TEST(RunUpdateCheck, WritesTheLogLines)
{
    QELMAR_REQUIRE_SERVER();
    TrustServerKey trust;
    const CheckCase cases[] = {
        {"newer build",
         "/t/run/manifest_ok.json",
         "qelmar-eq",
         "1.1.2",
         {"check: signature ok for qelmar-eq 1\\.1\\.3",
          "check: auto-install is locked \\(QELMAR_AUTO_INSTALL=0\\); stopping after "
          "verification"}},
        {"current build",
         "/t/run/manifest_current.json",
         "qelmar-compressor",
         "1.1.1",
         {"check: REFUSED \\(already-current\\) - nothing downloaded, installed file untouched"}},
        {"downgrade",
         "/t/run/manifest_ok.json",
         "qelmar-reverb",
         "1.2.0",
         {"check: REFUSED \\(downgrade-refused\\) - nothing downloaded, installed file untouched"}},
        {"not found",
         "/t/run/missing",
         "qelmar-eq",
         "1.1.2",
         {"http: status 404", "check: manifest unreachable, staying offline"}},
        {"empty body", "/t/run/empty", "qelmar-eq", "1.1.2", {"check: manifest unreachable, staying offline"}},
        {"no id", "/t/run/manifest_ok.json", "", "1.1.2", {"check: no plugin id compiled in, refusing"}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempLogDir log;
        const std::wstring url = ServerUrl(c.path);
        // RunUpdateCheck takes no URL argument, so the case's address reaches it through the
        // environment.
        ScopedEnv manifest(L"QELMAR_UPDATE_MANIFEST", url);
        const auto t0 = std::chrono::steady_clock::now();
        RunUpdateCheck(c.id, "Qelmar X", c.version, L"");
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        std::printf("[ timing   ] %s: one check %.1f ms\n", c.name, ms);
        const auto lines = log.messages();
        // Has to be an ASSERT, since the indexing below would run past the end of a shorter log.
        // The "newer build" case, for example, needs 1 + 2 = 3 lines.
        ASSERT_EQ(lines.size(), 1 + c.tail.size());
        // Compared as plain text, not as a regex, because the URL contains dots.
        EXPECT_EQ(lines[0],
                  "check: id=" + c.id + " app=Qelmar X version=" + c.version + " manifest=" + WideToUtf8(url));
        for (size_t i = 0; i < c.tail.size(); ++i)
            EXPECT_THAT(lines[i + 1], FullyMatches(c.tail[i]));
        std::printf("%s", log.raw().c_str());
    }
}

// User name and password in the manifest address must not reach the log. The raw file is searched
// first, so a leak anywhere in it counts, and then the exact lines show that host, port and path
// are still logged.
TEST(RunUpdateCheck, LoggedUrlDropsCredentials)
{
    QELMAR_REQUIRE_SERVER();
    TempLogDir log;
    const std::string hostPort = "127.0.0.1:" + std::to_string(test::ServerValue("port"));
    ScopedEnv manifest(L"QELMAR_UPDATE_MANIFEST", Widen("http://reader:s3cret@" + hostPort + "/t/cred/missing"));
    RunUpdateCheck("qelmar-eq", "Qelmar EQ", "1.1.2", L"");
    const std::string raw = log.raw();
    EXPECT_EQ(raw.find("s3cret"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("reader"), std::string::npos) << raw;
    EXPECT_THAT(log.messages(), ElementsAre("check: id=qelmar-eq app=Qelmar EQ version=1.1.2 manifest=http://" +
                                                hostPort + "/t/cred/missing",
                                            "http: status 404", "check: manifest unreachable, staying offline"));
}

// Each block sets its variables in its own scope, so one block's values are gone before the next
// begins.
TEST(UpdateEnvironment, ManifestUrlAndLogFolder)
{
    const std::wstring builtin = L"https://";
    {
        ScopedEnv m(L"QELMAR_UPDATE_MANIFEST", std::wstring(L"http://a/") + std::wstring(1014, L'b'));
        EXPECT_EQ(ManifestUrl().size(), 1023u);
    }
    {
        // One character more, 1024, and the value is dropped as a whole instead of being
        // truncated: the built-in https address is used.
        ScopedEnv m(L"QELMAR_UPDATE_MANIFEST", std::wstring(L"http://a/") + std::wstring(1015, L'b'));
        EXPECT_EQ(ManifestUrl().rfind(L"https://", 0), 0u);
        EXPECT_THAT(WideToUtf8(ManifestUrl()), FullyMatches("https://[^/]+/qelmar/plugins\\.json"));
    }
    {
        // ManifestUrl does not judge the scheme; it hands the value back unchanged.
        ScopedEnv m(L"QELMAR_UPDATE_MANIFEST", L"ftp://x/y");
        EXPECT_EQ(ManifestUrl(), L"ftp://x/y");
    }
    {
        // Together with the next block: the joined path has one separator whether or not the
        // folder ends in a backslash.
        ScopedEnv d(L"QELMAR_UPDATE_DIR", L"D:\\logs\\");
        EXPECT_EQ(JoinPath(UpdateDirectory(), L"update.log"), L"D:\\logs\\update.log");
    }
    {
        ScopedEnv d(L"QELMAR_UPDATE_DIR", L"D:\\logs");
        EXPECT_EQ(JoinPath(UpdateDirectory(), L"update.log"), L"D:\\logs\\update.log");
    }
    {
        // With no folder set, the path is built below LOCALAPPDATA.
        ScopedEnv d(L"QELMAR_UPDATE_DIR", nullptr);
        ScopedEnv l(L"LOCALAPPDATA", L"E:\\Local");
        EXPECT_EQ(UpdateDirectory(), L"E:\\Local\\Qelmar\\updates");
    }
    {
        // An overlong folder counts as unset, and with LOCALAPPDATA missing as well, the public
        // profile is the last resort.
        ScopedEnv d(L"QELMAR_UPDATE_DIR", std::wstring(1024, L'd'));
        ScopedEnv l(L"LOCALAPPDATA", nullptr);
        EXPECT_EQ(JoinPath(UpdateDirectory(), L"update.log"), L"C:\\Users\\Public\\Qelmar\\updates\\update.log");
    }
    {
        ScopedEnv t(L"QELMAR_UPDATE_TARGET", std::wstring(1024, L't'));
        EXPECT_EQ(ReadEnvironment(L"QELMAR_UPDATE_TARGET"), L"");
    }
}

TEST(WriteUpdateLog, CreatesTheFolderChainAndAppends)
{
    TempLogDir base;
    // The test does not create a, b or c, so the first write has to. The mixed separators check
    // that the chain is split at both kinds of slash.
    const std::wstring deep = base.dir() + L"\\a\\b/c";
    ScopedEnv d(L"QELMAR_UPDATE_DIR", deep);
    WriteUpdateLog("first");
    // The two bytes are one non-ASCII letter in UTF-8 and must reach the file unchanged.
    WriteUpdateLog("second \xd8\xa8");
    std::string raw;
    ASSERT_TRUE(test::ReadWholeFile(deep + L"\\update.log", raw));
    // The 19 characters fit a stamp such as "2000-01-31 23:59:59". Matching the whole file shows
    // that the second write appended, and that lines end in CR LF.
    EXPECT_THAT(raw, FullyMatches("\\[[-0-9: ]{19}\\] first\r\n\\[[-0-9: ]{19}\\] second "
                                  "\xd8\xa8\r\n"));
}

TEST(WriteUpdateLog, UnwritableFolderDropsTheLine)
{
    TempLogDir base;
    // CreateFileW creates no folders, so the parent must exist before the blocking file can be
    // made.
    CreateDirectoryChain(base.dir());
    // A file where the folder should be.
    const std::wstring blocker = base.dir() + L"\\blocked";
    HANDLE f = CreateFileW(blocker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(f, INVALID_HANDLE_VALUE);
    // The file was opened without sharing, so an open handle would block the later read and hide
    // the case under test.
    CloseHandle(f);
    ScopedEnv d(L"QELMAR_UPDATE_DIR", blocker);
    WriteUpdateLog("lost");  // must not crash or throw
    std::string raw;
    ASSERT_TRUE(test::ReadWholeFile(blocker, raw));
    // Still empty, so the line was not written into the blocking file either.
    EXPECT_EQ(raw, "");
}

// Parent and children run the same program and so share this count and WriterLine. That lets the
// parent predict the children's lines exactly.
constexpr int kWriterLines = 150;

// Writer and number make each line unique. The padding runs from 40 to 99 characters (i = 59 gives
// 99, i = 60 gives 40 again), so lines of different lengths meet and a torn or overwritten one
// stands out.
std::string WriterLine(const std::string& who, int i)
{
    return "writer " + who + " line " + std::to_string(i) + " " + std::string(40 + i % 60, 'x');
}

// Child-process half of ConcurrentWritersKeepLinesWhole.
TEST(WriteUpdateLogChild, Writer)
{
    wchar_t who[64];
    DWORD n = GetEnvironmentVariableW(L"QELMAR_TEST_LOG_WRITER", who, 64);
    // Zero means unset or empty, as in an ordinary run of all the tests. At 64 or more the buffer
    // was too small and its content cannot be used.
    if (n == 0 || n >= 64)
        GTEST_SKIP() << "only as a child process";
    for (int i = 0; i < kWriterLines; ++i)
        WriteUpdateLog(WriterLine(WideToUtf8(who), i));
}

// Six threads and three processes append to one log at the same time, so both locking within a
// process and exclusion between processes are put to the test.
TEST(WriteUpdateLog, ConcurrentWritersKeepLinesWhole)
{
    TempLogDir log;
    constexpr int kThreads = 6, kProcesses = 3;
    wchar_t exe[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, exe, MAX_PATH), 0u);
    std::vector<HANDLE> children;
    for (int p = 0; p < kProcesses; ++p) {
        // The child copies the environment when it is created, so the variable may change for the
        // next child right after CreateProcessW returns.
        ScopedEnv who(L"QELMAR_TEST_LOG_WRITER", L"p" + std::to_wstring(p));
        // The quotes keep a program path with spaces together as one argument. The filter limits
        // the child to its writer test, so it does not start children of its own.
        std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --gtest_filter=WriteUpdateLogChild.Writer --gtest_brief=1";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcessW may modify the command line in place, hence the writable buffer rather
        // than c_str().
        ASSERT_TRUE(CreateProcessW(exe, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        // Only the process handle is needed later, for the wait and the exit code.
        CloseHandle(pi.hThread);
        children.push_back(pi.hProcess);
    }
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kWriterLines; ++i)
                WriteUpdateLog(WriterLine("t" + std::to_string(t), i));
        });
    for (auto& t : threads)
        t.join();
    // EXPECT rather than ASSERT, so the handles are still closed after a timeout.
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(children.size()), children.data(), TRUE, 120000),
              WAIT_OBJECT_0);
    for (HANDLE h : children) {
        // Starts at 1 so that a failed query does not pass as success. A child still running
        // reports 259, which fails as well.
        DWORD code = 1;
        GetExitCodeProcess(h, &code);
        EXPECT_EQ(code, 0u);
        CloseHandle(h);
    }
    // Holds (6 + 3) * 150 = 1350 distinct lines. A child that skipped its test would also exit
    // with 0, but its lines would be missing here.
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kWriterLines; ++i)
            expected.insert(WriterLine("t" + std::to_string(t), i));
    for (int p = 0; p < kProcesses; ++p)
        for (int i = 0; i < kWriterLines; ++i)
            expected.insert(WriterLine("p" + std::to_string(p), i));
    const auto lines = log.messages();
    // A set hides duplicates, so the count is compared too: a line written twice fails here, a
    // lost or damaged one in the set comparison. Order is left open because the writers interleave
    // freely.
    EXPECT_EQ(lines.size(), expected.size());
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.end()), expected);
}

}  // namespace
}  // namespace qelmar
