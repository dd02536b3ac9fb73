#include "updater/updater_core.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>

#include "updater/tests/test_support.h"

namespace qelmar::updater {
namespace {

using updater_test::Exists;
using updater_test::MakeImage;
using updater_test::ReadBytes;
using updater_test::ReadLogLines;
using updater_test::TempDir;
using updater_test::WriteBytes;

// Routes WriteLogLine to a file for one test.
class LogTo {
public:
    // The log path outlives a single call, so the destructor sets it back to empty. Otherwise
    // later tests would go on logging to a file in a folder that is already removed.
    explicit LogTo(const std::wstring& path) { SetLogPath(path); }
    ~LogTo() { SetLogPath(L""); }
};

// The message part of each line of an updater log.
std::vector<std::string> Messages(const std::wstring& path)
{
    std::vector<std::string> out;
    for (const std::string& line : ReadLogLines(path)) {
        size_t at = line.find("] updater: ");
        // The marker "] updater: " is 11 characters long, so at + 11 is where the message starts.
        // A line without it is kept whole, which makes a malformed line show up in the comparison.
        out.push_back(at == std::string::npos ? line : line.substr(at + 11));
    }
    return out;
}

long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// Installers and scripts read these numbers: they never change.
TEST(ExitCode, TheNumbersStayAsPublished)
{
    const std::pair<ExitCode, int> codes[] = {{kExitDone, 0},   {kExitCommandLine, 1}, {kExitMissingArgs, 2},
                                              {kExitUnusable, 3}, {kExitBackup, 4},      {kExitSwap, 5},
                                              {kExitSanity, 6}, {kExitDigest, 7}};
    for (const auto& [code, number] : codes)
        EXPECT_EQ(static_cast<int>(code), number);
}

TEST(ParseOptions, TokenRules)
{
    struct Case {
        std::vector<std::wstring> args;
        Options expect;
    };
    // Fields are listed as target, newFile, backup, sha256, log, pid. A number is read up to the
    // first other character, so "12abc" gives 12 and "abc" gives 0. In the last row the second
    // --pid has no value, and that empty value replaces the 7 with 0.
    const Case cases[] = {
        {{}, {}},
        {{L"--target", L"a.dll", L"--new", L"b.dll", L"--backup", L"c.bak", L"--sha256", L"ff", L"--log", L"u.log",
          L"--pid", L"42"},
         {L"a.dll", L"b.dll", L"c.bak", L"ff", L"u.log", 42}},
        // A value is taken verbatim even when it looks like an option; b.dll is then skipped.
        {{L"--target", L"--new", L"b.dll"}, {L"--new", L"", L"", L"", L"", 0}},
        // An option as the last token gets an empty value.
        {{L"--target", L"a", L"--new"}, {L"a", L"", L"", L"", L"", 0}},
        // Last repeat wins; other tokens and other spellings are skipped.
        {{L"x", L"--new", L"1", L"--TARGET", L"t", L"-new", L"2", L"--new", L"3", L"--target=t"},
         {L"", L"3", L"", L"", L"", 0}},
        {{L"--pid", L"abc"}, {}},
        {{L"--pid", L"12abc"}, {L"", L"", L"", L"", L"", 12}},
        {{L"--pid", L"4294967295"}, {L"", L"", L"", L"", L"", 4294967295u}},
        {{L"--pid", L"7", L"--pid"}, {}},
    };
    for (const Case& c : cases) {
        // The first token is the program's own path, as in a real command line; the options start
        // at the second one.
        std::vector<std::wstring> tokens{L"QelmarUpdater.exe"};
        tokens.insert(tokens.end(), c.args.begin(), c.args.end());
        Options o = ParseOptions(tokens);
        SCOPED_TRACE(::testing::PrintToString(c.args));
        EXPECT_EQ(o.target, c.expect.target);
        EXPECT_EQ(o.newFile, c.expect.newFile);
        EXPECT_EQ(o.backup, c.expect.backup);
        EXPECT_EQ(o.sha256, c.expect.sha256);
        EXPECT_EQ(o.log, c.expect.log);
        EXPECT_EQ(o.pid, c.expect.pid);
    }
}

TEST(SplitCommandLine, QuotedPathsStayWhole)
{
    // The quotes group a path with blanks into one token and are themselves dropped.
    std::vector<std::wstring> tokens;
    ASSERT_TRUE(
        SplitCommandLine(L"\"C:\\Program Files\\up.exe\" --target \"C:\\VST3\\My Plug.vst3\" --pid 9", &tokens));
    const std::vector<std::wstring> expect{L"C:\\Program Files\\up.exe", L"--target", L"C:\\VST3\\My Plug.vst3",
                                           L"--pid", L"9"};
    EXPECT_EQ(tokens, expect);
}

TEST(FormatLogLine, LayoutAndLongMessages)
{
    const LogTime t{2026, 3, 7, 9, 5, 1};
    EXPECT_EQ(FormatLogLine(t, "done"), "[2026-03-07 09:05:01] updater: done\r\n");

    // The prefix is 31 bytes and the line end 2, so a line limited to 511 bytes has room for 478
    // bytes of message.
    const std::string prefix = "[2026-03-07 09:05:01] updater: ";
    const std::string ascii = FormatLogLine(t, std::string(600, 'x'));
    EXPECT_EQ(ascii.size(), 511u);
    EXPECT_EQ(ascii.substr(ascii.size() - 2), "\r\n");
    EXPECT_EQ(ascii.compare(0, prefix.size(), prefix), 0);

    // Two-byte characters: the cut never splits one.
    std::string arabic;
    // 300 characters of two bytes make 600 bytes, more than fit. The room of 478 bytes holds 239
    // of them, and an odd number of message bytes would mean that one was cut in half.
    for (int i = 0; i < 300; ++i)
        arabic += "\xd9\x82";
    const std::string cut = FormatLogLine(t, arabic);
    ASSERT_LE(cut.size(), 511u);
    EXPECT_EQ(cut.substr(cut.size() - 2), "\r\n");
    EXPECT_EQ((cut.size() - 2 - prefix.size()) % 2, 0u);
    EXPECT_GE(cut.size(), 510u);
}

TEST(WriteLogLine, AppendsPerLineAndNeverFailsTheRun)
{
    TempDir dir;
    const std::wstring log = dir.file(L"u.log");
    {
        // The inner block ends the redirection, so the write after it runs without a log path and
        // must leave the file at three lines.
        LogTo to(log);
        WriteLogLine("one");
        WriteLogLine(std::string(700, 'y'));
        WriteLogLine("three");
    }
    const auto msgs = Messages(log);
    ASSERT_EQ(msgs.size(), 3u);
    EXPECT_EQ(msgs[0], "one");
    // 33 is the 31-byte prefix plus "\r\n". The long message is shortened, yet it still ends its
    // line, so "three" starts on a new one.
    EXPECT_EQ(msgs[1], std::string(511 - 33, 'y'));
    EXPECT_EQ(msgs[2], "three");

    WriteLogLine("no log path: dropped");
    EXPECT_EQ(Messages(log).size(), 3u);

    // Logging must not create folders: with the parent missing the line is lost and the caller
    // sees no error.
    LogTo missing(dir.file(L"no-such-folder\\u.log"));
    WriteLogLine("dropped silently");
    EXPECT_FALSE(Exists(dir.file(L"no-such-folder")));
}

TEST(UsableBinary, FormAndSizeByPathAndByHandle)
{
    struct Case {
        const char* name;
        std::string bytes;
        bool usable;
    };
    // The size has to be above 4096 bytes, so 4096 fails and 4097 passes. The two rows with wrong
    // first letters are long enough and fail on the letters alone.
    const Case cases[] = {
        {"empty", "", false},
        {"only M", "M", false},
        {"MZ at 4096 bytes", MakeImage(4096, 1), false},
        {"MZ at 4097 bytes", MakeImage(4097, 1), true},
        {"ZM at 5000 bytes", "ZM" + MakeImage(4998, 2), false},
        {"mz lower case", "mz" + MakeImage(5000, 3).substr(2), false},
        {"large", MakeImage(200000, 4), true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::wstring path = dir.file(L"f.bin");
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        EXPECT_EQ(IsUsableBinary(path), c.usable);
        // The updater can judge a file by its path or through the handle it holds, and both ways
        // must give the same answer for the same bytes.
        NewBuild build;
        ASSERT_TRUE(build.open(path));
        EXPECT_EQ(build.isUsable(), c.usable);
    }
    EXPECT_FALSE(IsUsableBinary(dir.file(L"missing.dll")));
    EXPECT_FALSE(IsUsableBinary(dir.path()));
    // A NewBuild whose open failed can still be asked and answers false.
    NewBuild none;
    EXPECT_FALSE(none.open(dir.file(L"missing.dll")));
    EXPECT_FALSE(none.isUsable());

    const unsigned char mz[2] = {'M', 'Z'};
    // Calling the rule directly tests the upper limit without a 2 GB file: 0x7FFFFFFF is the
    // largest size accepted. In the last call the size and letters are fine, and the first
    // argument of 1 alone makes it fail.
    EXPECT_TRUE(UsableImage(2, mz, 0x7FFFFFFF));
    EXPECT_FALSE(UsableImage(2, mz, 0x80000000LL));
    EXPECT_FALSE(UsableImage(1, mz, 5000));
}

TEST(HashFileSha256, KnownDigestsAcrossChunks)
{
    struct Case {
        std::string bytes;
        const char* hex;
    };
    // These are the well-known SHA-256 test messages. The million bytes are there to need more
    // than one read, and the empty file shows that no data still has a digest, unlike a file that
    // cannot be opened.
    const Case cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hex);
        const std::wstring path = dir.file(L"h.bin");
        ASSERT_TRUE(WriteBytes(path, c.bytes));
        EXPECT_EQ(HashFileSha256(path), c.hex);
        NewBuild build;
        ASSERT_TRUE(build.open(path));
        EXPECT_EQ(build.sha256(), c.hex);
        EXPECT_EQ(build.sha256(), c.hex) << "a second hash starts from the beginning";
    }
    EXPECT_EQ(HashFileSha256(dir.file(L"missing.bin")), "");
}

TEST(NewBuild, HeldFileCannotBeChangedAndMovesAsVerified)
{
    TempDir dir;
    const std::wstring src = dir.file(L"new.dll");
    const std::wstring dst = dir.file(L"target.dll");
    const std::string verified = MakeImage(6000, 5);
    ASSERT_TRUE(WriteBytes(src, verified));
    ASSERT_TRUE(WriteBytes(dst, MakeImage(5000, 6)));

    NewBuild build;
    ASSERT_TRUE(build.open(src));
    ASSERT_TRUE(build.isUsable());
    const std::string hex = build.sha256();

    // This open shares everything, so if it fails, the cause is what the handle inside build
    // refuses to share.
    HANDLE writer = CreateFileW(src.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);
    if (writer != INVALID_HANDLE_VALUE)
        CloseHandle(writer);
    EXPECT_FALSE(WriteBytes(src, "MZ swapped"));
    // Renaming and deleting by path both need delete access, which the held handle does not share.
    // Without that, another file could take the checked one's place before the move.
    EXPECT_FALSE(MoveFileExW(src.c_str(), dir.file(L"away.dll").c_str(), MOVEFILE_REPLACE_EXISTING));
    EXPECT_FALSE(DeleteFileW(src.c_str()));
    // Readers that share delete access can still read it.
    HANDLE reader = CreateFileW(src.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    if (reader != INVALID_HANDLE_VALUE) {
        CloseHandle(reader);
    }

    uint32_t error = 123;
    // The move has to succeed although the same rename by path was just refused, and it must
    // replace the file already at dst.
    ASSERT_TRUE(build.moveWithRetry(dst, 1, 1, &error));
    build.close();
    EXPECT_FALSE(Exists(src));
    std::string installed;
    ASSERT_TRUE(ReadBytes(dst, &installed));
    EXPECT_TRUE(installed == verified);
}

TEST(MoveWithRetry, MovesOrGivesTheLastErrorAfterEveryAttempt)
{
    TempDir dir;
    const std::wstring a = dir.file(L"a.bin");
    const std::wstring b = dir.file(L"b.bin");
    ASSERT_TRUE(WriteBytes(a, "first"));
    ASSERT_TRUE(WriteBytes(b, "second"));
    uint32_t error = 0;
    ASSERT_TRUE(MoveWithRetry(a, b, 1, 1, &error));
    std::string bytes;
    ASSERT_TRUE(ReadBytes(b, &bytes));
    EXPECT_EQ(bytes, "first");
    EXPECT_FALSE(Exists(a));

    // 4*n attempts, each followed by the pause, the last one too.
    const auto start = std::chrono::steady_clock::now();
    // The first move took a.bin away, so every attempt here fails. With n = 3 there are 12
    // attempts of 20 ms each, 240 ms in all, and 5 ms are allowed for timer rounding.
    EXPECT_FALSE(MoveWithRetry(a, b, 3, 20, &error));
    EXPECT_GE(MsSince(start), 12 * 20 - 5);
    EXPECT_EQ(error, static_cast<uint32_t>(ERROR_FILE_NOT_FOUND));
    // The code is handed out twice, through the argument and as the thread's last error, so the
    // pause after the last attempt must not leave another value there.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(SameFile, ComparesWhatPathsResolveTo)
{
    TempDir dir;
    CreateDirectoryW(dir.file(L"sub").c_str(), nullptr);
    const std::wstring t = dir.file(L"target.dll");
    ASSERT_TRUE(WriteBytes(t, "x"));
    ASSERT_TRUE(WriteBytes(dir.file(L"other.dll"), "x"));
    // Not every file system has hard links, so the row for link.dll is added only if this worked.
    const bool linked = CreateHardLinkW(dir.file(L"link.dll").c_str(), t.c_str(), nullptr);

    struct Case {
        std::wstring other;
        bool same;
    };
    // Windows ignores letter case and drops a trailing dot when it resolves a path, so those
    // spellings name target.dll. other.dll has the same content but is another file, which shows
    // that content does not count.
    std::vector<Case> cases = {
        {t, true},
        {dir.file(L"TARGET.DLL"), true},
        {dir.file(L"sub\\..\\target.dll"), true},
        {dir.file(L".\\target.dll"), true},
        {dir.file(L"target.dll."), true},
        {dir.file(L"other.dll"), false},
        {dir.file(L"target.dll.bak"), false},
        {dir.file(L"sub\\target.dll"), false},
    };
    if (linked)
        cases.push_back({dir.file(L"link.dll"), true});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.other));
        // Asked both ways round, since the answer must not depend on the order of the arguments.
        EXPECT_EQ(SameFile(c.other, t), c.same);
        EXPECT_EQ(SameFile(t, c.other), c.same);
    }
    // Neither exists: text after resolution still decides.
    EXPECT_TRUE(SameFile(dir.file(L"gone.dll"), dir.file(L"sub\\..\\GONE.dll")));
    EXPECT_FALSE(SameFile(dir.file(L"gone.dll"), dir.file(L"gone2.dll")));
}

class WaitForHost : public ::testing::Test {
protected:
    std::wstring sleeper_ = updater_test::ExeDir() + L"updater_test_sleeper.exe";
    TempDir dir_;
    // Built from dir_, which therefore has to be declared before it.
    std::wstring log_ = dir_.file(L"u.log");
};

TEST_F(WaitForHost, ExitedTimedOutAndNotOpenable)
{
    LogTo to(log_);
    Timing timing;
    // Shortens the real pause to 200 ms. The logged text is fixed, so it still says 3 s.
    timing.unopenablePauseMs = 200;

    PROCESS_INFORMATION pi;
    ASSERT_TRUE(updater_test::StartProcess(sleeper_, L"400", &pi));
    auto start = std::chrono::steady_clock::now();
    WaitForHostExit(pi.dwProcessId, timing);
    // The child may have used up part of its 400 ms before the clock started, so only 200 ms are
    // required.
    EXPECT_GE(MsSince(start), 200);
    // Taken before FinishProcess, which sets the whole structure to zero.
    const std::string pid = std::to_string(pi.dwProcessId);
    updater_test::FinishProcess(&pi, 10000);

    // The child lives 20 s and the wait is cut to 100 ms, so the wait must end first. It is then
    // killed here, so that the test does not sit out the rest.
    ASSERT_TRUE(updater_test::StartProcess(sleeper_, L"20000", &pi));
    timing.hostWaitMs = 100;
    WaitForHostExit(pi.dwProcessId, timing);
    const std::string pid2 = std::to_string(pi.dwProcessId);
    TerminateProcess(pi.hProcess, 0);
    updater_test::FinishProcess(&pi, 10000);

    start = std::chrono::steady_clock::now();
    // 0xFFFFFFFC is 4294967292, which the log prints as a signed number, -4. The call still has to
    // pause for the 200 ms set above, less 10 ms for timer rounding.
    WaitForHostExit(0xFFFFFFFCu, timing);
    EXPECT_GE(MsSince(start), 190);

    const std::vector<std::string> expect{"host pid " + pid + " exited", "host pid " + pid2 + " wait timed out",
                                          "pid -4 not openable, waiting 3 s"};
    EXPECT_EQ(Messages(log_), expect);
}

TEST(CheckOrRollBack, RestoresOnlyThisRunsBackup)
{
    const std::string good = MakeImage(5000, 7);
    // Starts with the right letters but is only 12 bytes long, so the size rule rejects it.
    const std::string bad = "MZ too short";
    const std::string stale = MakeImage(5000, 8);
    struct Case {
        const char* name;
        std::string target;  // what the swap left at the target
        // Only null or not null matters here; a backup file that is made gets the stale bytes.
        const char* backup;  // file at the backup path, or nullptr
        bool backupMade;
        int code;
        std::vector<std::string> tail;
        const char* targetAfter;  // "good", "bad", "stale" or nullptr when gone
        bool backupStays;
    };
    // After a bad swap the exit code is kExitSanity whether or not the rollback worked; the log
    // tells the difference. Restoring moves the backup, so it is gone afterwards. In the last row
    // a backup lies there from some earlier run: it must not be restored, so the target is removed
    // and the old backup stays.
    const Case cases[] = {
        {"usable", good, "stale", true, kExitDone, {"done"}, "good", true},
        {"rolled back",
         bad,
         "stale",
         true,
         kExitSanity,
         {"new build failed the sanity check, rolling back", "rollback done"},
         "stale",
         false},
        {"backup vanished",
         bad,
         nullptr,
         true,
         kExitSanity,
         {"new build failed the sanity check, rolling back", "rollback failed"},
         "bad",
         false},
        {"no backup this run",
         bad,
         "stale",
         false,
         kExitSanity,
         {"new build failed the sanity check, rolling back", "no backup from this run, removing the new build",
          "rollback done"},
         nullptr,
         true},
    };
    Timing timing;
    // In the row without a backup file every move attempt fails, so the pause between them is kept
    // at 1 ms.
    timing.retryPauseMs = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::wstring target = dir.file(L"target.dll");
        const std::wstring backup = dir.file(L"target.dll.bak");
        const std::wstring log = dir.file(L"u.log");
        ASSERT_TRUE(WriteBytes(target, c.target));
        if (c.backup) {
            ASSERT_TRUE(WriteBytes(backup, stale));
        }
        {
            LogTo to(log);
            EXPECT_EQ(CheckOrRollBack(target, backup, c.backupMade, timing), c.code);
        }
        EXPECT_EQ(Messages(log), c.tail);
        std::string now;
        if (!c.targetAfter) {
            EXPECT_FALSE(Exists(target));
        } else {
            ASSERT_TRUE(ReadBytes(target, &now));
            const std::string& want = std::string(c.targetAfter) == "good"  ? good
                                      : std::string(c.targetAfter) == "bad" ? bad
                                                                            : stale;
            EXPECT_TRUE(now == want) << c.targetAfter;
        }
        EXPECT_EQ(Exists(backup), c.backupStays);
    }
}

}  // namespace
}  // namespace qelmar::updater
