// Runs the updater program as a child process against real files in a temporary folder.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "updater/tests/test_support.h"
#include "updater/updater_core.h"

namespace {

using namespace updater_test;

// Both programs are looked for in the folder of the test program, as are the sleeper and the
// holder.
const std::wstring kTestExe = L"QelmarUpdater_test.exe";  // 5 ms pause between move attempts
const std::wstring kReleaseExe = L"QelmarUpdater.exe";

// The search goes on behind the inserted text, so a replacement that contains from is not expanded
// again. from must not be empty, or the loop would find a match forever.
std::wstring ReplaceAll(std::wstring text, const std::wstring& from, const std::wstring& to)
{
    for (size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Each UTF-16 unit outside ASCII becomes one '?', so the result has as many characters as the
// input.
std::string Narrow(const std::wstring& text)
{
    std::string out;
    for (wchar_t c : text)
        out.push_back(c < 128 ? static_cast<char>(c) : '?');
    return out;
}

// Drops the time and the "] updater: " marker, 11 characters, so that rows can state messages that
// do not change from run to run. A line without the marker is returned whole.
std::vector<std::string> Messages(const std::wstring& log)
{
    std::vector<std::string> out;
    for (const std::string& line : ReadLogLines(log)) {
        size_t at = line.find("] updater: ");
        out.push_back(at == std::string::npos ? line : line.substr(at + 11));
    }
    return out;
}

bool AnyMatches(const std::vector<std::string>& lines, const std::string& pattern)
{
    // regex_match has to cover the whole line, so a pattern for the start of a message needs ".*"
    // at its end, as in "sha256 verified.*".
    const std::regex re(pattern);
    for (const std::string& l : lines)
        if (std::regex_match(l, re))
            return true;
    return false;
}

long long MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
}

// What lies at the target path before the run, and in After what has to lie there when it ends.
enum class Before { kOld, kMissing, kFolder };
enum class After { kOld, kNew, kMissing, kFolder };

// One run of the program: the first fields set the scene, those from code on say what must be
// found afterwards. The table fills the fields by position, so a new field needs a value in the
// matching place of each row.
struct ExeCase {
    const char* name;
    // {d}: the folder (trailing backslash), {sha}/{SHA}: digest of new.dll, {pid}: a live helper.
    std::wstring args;
    size_t newSize;  // bytes of new.dll ("MZ" first), 0 for none
    Before target;
    uint32_t hostMs;  // >0: a helper process that lives this long provides {pid}
    uint32_t holdMs;  // >0: target.dll is held open, without delete sharing, this long
    int code;
    const char* last;   // regex of the last message of {d}u.log; nullptr: no log written
    const char* has;    // regex that some message matches ({pid} expanded), or nullptr
    const char* lacks;  // regex that no message matches, or nullptr
    After targetAfter;
    const wchar_t* backup;  // file that must hold the old target afterwards, or nullptr: none made
    bool newStays;
    // Least duration of the run in milliseconds, 0 for no demand; it shows that the program really
    // waited.
    long long minMs;
};

// Each piece starts with a blank, so pieces can be joined in either order. Rows wrap one of them
// in std::wstring because two plain pointers cannot be added.
const wchar_t* const kLog = L" --log \"{d}u.log\"";
const wchar_t* const kFull = L" --target \"{d}target.dll\" --new \"{d}new.dll\" --sha256 {sha}";
// The name the program picks without --backup: the target's name with ".bak" added.
const wchar_t* const kBak = L"target.dll.bak";

// Codes in the rows: 2 for missing options, 3 for an unusable new file, 7 for a missing or wrong
// digest, 4 for a backup problem, 5 for a failed swap and 0 for success. The digest must match
// exactly, so upper case or a blank at its end is refused. The holder allows reading but not
// deleting, so in the held rows the backup can still be copied while the swap has to wait. "target
// held briefly" succeeds because the attempts outlast the 800 ms hold.
const ExeCase kCases[] = {
    {"no arguments", L"", 5000, Before::kOld, 0, 0, 2, nullptr, nullptr, nullptr, After::kOld, nullptr, true, 0},
    {"only --log", kLog, 5000, Before::kOld, 0, 0, 2, "missing --target or --new", nullptr, nullptr, After::kOld,
     nullptr, true, 0},
    {"--new without a value", kLog + std::wstring(L" --target \"{d}target.dll\" --new"), 5000, Before::kOld, 0, 0, 2,
     "missing --target or --new", nullptr, nullptr, After::kOld, nullptr, true, 0},
    {"--target takes --new as its value", kLog + std::wstring(L" --target --new \"{d}new.dll\""), 5000, Before::kOld, 0,
     0, 2, "missing --target or --new", nullptr, nullptr, After::kOld, nullptr, true, 0},
    {"4096 bytes", kLog + std::wstring(kFull), 4096, Before::kOld, 0, 0, 3, "new file is not a usable binary, aborting",
     nullptr, nullptr, After::kOld, nullptr, true, 0},
    {"4097 bytes", kLog + std::wstring(kFull), 4097, Before::kOld, 0, 0, 0, "done",
     "sha256 verified against the manifest", nullptr, After::kNew, kBak, false, 0},
    {"new file missing", kLog + std::wstring(kFull), 0, Before::kOld, 0, 0, 3,
     "new file is not a usable binary, aborting", nullptr, nullptr, After::kOld, nullptr, false, 0},
    {"no --sha256", kLog + std::wstring(L" --target \"{d}target.dll\" --new \"{d}new.dll\""), 5000, Before::kOld, 0, 0,
     7, "no --sha256 given, refusing to swap unverified bytes", nullptr, nullptr, After::kOld, nullptr, true, 0},
    {"upper-case sha256", kLog + std::wstring(L" --target \"{d}target.dll\" --new \"{d}new.dll\" --sha256 {SHA}"), 5000,
     Before::kOld, 0, 0, 7, "sha256 mismatch, aborting before the swap", "sha256 of new file = [0-9a-f]{64}", nullptr,
     After::kOld, nullptr, true, 0},
    {"sha256 with a blank",
     kLog + std::wstring(L" --target \"{d}target.dll\" --new \"{d}new.dll\" --sha256 \"{sha} \""), 5000, Before::kOld,
     0, 0, 7, "sha256 mismatch, aborting before the swap", nullptr, nullptr, After::kOld, nullptr, true, 0},
    {"sha256 of other bytes",
     kLog + std::wstring(L" --target \"{d}target.dll\" --new \"{d}new.dll\" --sha256 "
                         L"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"),
     5000, Before::kOld, 0, 0, 7, "sha256 mismatch, aborting before the swap", nullptr, nullptr, After::kOld, nullptr,
     true, 0},
    {"--pid 0", kLog + std::wstring(kFull) + L" --pid 0", 5000, Before::kOld, 0, 0, 0, "done", nullptr,
     "(host )?pid .*", After::kNew, kBak, false, 0},
    {"--pid abc", kLog + std::wstring(kFull) + L" --pid abc", 5000, Before::kOld, 0, 0, 0, "done", nullptr,
     "(host )?pid .*", After::kNew, kBak, false, 0},
    {"pid not openable", kLog + std::wstring(kFull) + L" --pid 4294967292", 5000, Before::kOld, 0, 0, 0, "done",
     "pid -4 not openable, waiting 3 s", nullptr, After::kNew, kBak, false, 2900},
    {"host still running", kLog + std::wstring(kFull) + L" --pid {pid}", 5000, Before::kOld, 1500, 0, 0, "done",
     "host pid {pid} exited", nullptr, After::kNew, kBak, false, 1000},
    {"target does not exist yet", kLog + std::wstring(kFull), 5000, Before::kMissing, 0, 0, 0, "done",
     "swapped in new build", "backup written.*", After::kNew, nullptr, false, 0},
    {"explicit backup path", kLog + std::wstring(kFull) + L" --backup \"{d}saved.dll\"", 5000, Before::kOld, 0, 0, 0,
     "done", "backup written .*saved\\.dll", nullptr, After::kNew, L"saved.dll", false, 0},
    {"last --new wins", kLog + std::wstring(L" --new \"{d}missing.dll\"") + kFull, 5000, Before::kOld, 0, 0, 0, "done",
     nullptr, nullptr, After::kNew, kBak, false, 0},
    {"backup is the target spelled otherwise", kLog + std::wstring(kFull) + L" --backup \"{d}sub\\..\\TARGET.DLL\"",
     5000, Before::kOld, 0, 0, 4, "backup must not be the target or the new file, aborting", nullptr, nullptr,
     After::kOld, nullptr, true, 0},
    {"backup is the new file", kLog + std::wstring(kFull) + L" --backup \"{d}.\\New.dll\"", 5000, Before::kOld, 0, 0, 4,
     "backup must not be the target or the new file, aborting", nullptr, nullptr, After::kOld, nullptr, true, 0},
    {"target is a folder", kLog + std::wstring(kFull), 5000, Before::kFolder, 0, 0, 4,
     "cannot create backup, aborting \\(error -?[1-9][0-9]*\\)", nullptr, nullptr, After::kFolder, nullptr, true, 0},
    {"target held briefly", kLog + std::wstring(kFull), 5000, Before::kOld, 0, 800, 0, "done", nullptr, nullptr,
     After::kNew, kBak, false, 500},
    {"target held throughout", kLog + std::wstring(kFull), 5000, Before::kOld, 0, 120000, 5,
     "swap failed \\(error -?[1-9][0-9]*\\), target left untouched", "backup written .*", nullptr, After::kOld, kBak,
     true, 2000},
    {"log folder missing", L" --log \"{d}none\\u.log\"" + std::wstring(kFull), 5000, Before::kOld, 0, 0, 0, nullptr,
     nullptr, nullptr, After::kNew, kBak, false, 0},
};

// One row: a fatal failure ends only this row.
void RunCase(const ExeCase& c, int serial)
{
    const std::wstring exe = ExeDir() + kTestExe;
    const std::wstring sleeper = ExeDir() + L"updater_test_sleeper.exe";
    const std::wstring holder = ExeDir() + L"updater_test_holder.exe";
    {
        // Declared before the helpers are started; they are ended further down, so none of them
        // holds a file open when the folder is removed at the end of the block.
        TempDir dir;
        ASSERT_FALSE(dir.path().empty());
        const std::wstring target = dir.file(L"target.dll");
        const std::wstring newPath = dir.file(L"new.dll");
        // Different seeds make the old and the new file differ, so the checks below can tell which
        // one is at the target.
        const std::string oldBytes = MakeImage(5000, 11);
        const std::string newBytes = c.newSize ? MakeImage(c.newSize, 12) : std::string();
        if (c.target == Before::kOld) {
            ASSERT_TRUE(WriteBytes(target, oldBytes));
        }
        if (c.target == Before::kFolder) {
            ASSERT_TRUE(CreateDirectoryW(target.c_str(), nullptr));
        }
        if (c.newSize) {
            ASSERT_TRUE(WriteBytes(newPath, newBytes));
        }
        // Without new.dll there is nothing to hash. The "0" keeps a value behind --sha256, and the
        // run stops at the unusable file before the digest matters.
        std::string sha = c.newSize ? qelmar::updater::HashFileSha256(newPath) : "0";
        std::string upper = sha;
        // Goes through unsigned char because toupper is undefined for negative values other than
        // EOF.
        for (char& ch : upper)
            ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));

        // Zeroed because a row may start neither helper, and FinishProcess does nothing when the
        // process handle is null.
        PROCESS_INFORMATION host{};
        PROCESS_INFORMATION hold{};
        if (c.hostMs) {
            ASSERT_TRUE(StartProcess(sleeper, std::to_wstring(c.hostMs), &host));
        }
        const std::string pid = std::to_string(host.dwProcessId);
        if (c.holdMs) {
            // The process id and the row number make the name unique, so a signal from another row
            // or another test program cannot be mistaken for this one.
            const std::wstring event =
                L"qelmar-updater-hold-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(serial);
            // Created before the holder starts, since the holder only opens an existing event. It
            // is a manual-reset event and stays set even if the holder signals before the wait
            // begins.
            HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, event.c_str());
            ASSERT_NE(ready, nullptr);
            ASSERT_TRUE(
                StartProcess(holder, L"\"" + target + L"\" " + std::to_wstring(c.holdMs) + L" " + event, &hold));
            // The updater may start only once the target is really held, or it could finish the
            // swap before the holder opens the file.
            EXPECT_EQ(WaitForSingleObject(ready, 15000), WAIT_OBJECT_0);
            CloseHandle(ready);
        }

        // The search is case sensitive, so {sha} and {SHA} are separate marks for the same digest.
        // {pid} becomes 0 in rows without a sleeper.
        std::wstring args = ReplaceAll(c.args, L"{d}", dir.path());
        args = ReplaceAll(args, L"{sha}", std::wstring(sha.begin(), sha.end()));
        args = ReplaceAll(args, L"{SHA}", std::wstring(upper.begin(), upper.end()));
        args = ReplaceAll(args, L"{pid}", std::to_wstring(host.dwProcessId));
        const auto start = std::chrono::steady_clock::now();
        // On a time-out this gives -1, which no row expects, so a hung program fails the check on
        // the code.
        const int code = RunProcess(exe, args, 180000);
        const long long ms = MsSince(start);
        // Kills the helpers at once if they still run: the row with the 120000 ms hold does not
        // wait for its end. This comes before the file checks, which need the target released.
        FinishProcess(&host, 0);
        FinishProcess(&hold, 0);

        EXPECT_EQ(code, c.code) << Narrow(args);
        EXPECT_GE(ms, c.minMs);
        const std::wstring log = dir.file(L"u.log");
        const std::vector<std::string> msgs = Messages(log);
        if (!c.last) {
            EXPECT_FALSE(Exists(log));
        } else {
            // Has to stop the row here, as back() on an empty list is undefined.
            ASSERT_FALSE(msgs.empty());
            EXPECT_TRUE(std::regex_match(msgs.back(), std::regex(c.last))) << msgs.back();
        }
        if (c.has) {
            std::string has = c.has;
            // "{pid}" is 5 characters long. It is replaced before the pattern is compiled, since
            // braces have a meaning of their own in a regex.
            for (size_t at; (at = has.find("{pid}")) != std::string::npos;)
                has.replace(at, 5, pid);
            EXPECT_TRUE(AnyMatches(msgs, has)) << has;
        }
        if (c.lacks) {
            EXPECT_FALSE(AnyMatches(msgs, c.lacks)) << c.lacks;
        }
        std::string raw;
        // The program must leave whole lines behind, each opened by the bracket of its time, with
        // a line end after the last one.
        if (ReadBytes(log, &raw)) {
            EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");
            for (const std::string& line : ReadLogLines(log))
                EXPECT_EQ(line.compare(0, 1, "["), 0) << line;
        }

        std::string now;
        switch (c.targetAfter) {
        case After::kOld:
            ASSERT_TRUE(ReadBytes(target, &now));
            EXPECT_TRUE(now == oldBytes) << "target changed";
            break;
        case After::kNew:
            ASSERT_TRUE(ReadBytes(target, &now));
            EXPECT_TRUE(now == newBytes) << "target is not the new build";
            break;
        case After::kMissing:
            EXPECT_FALSE(Exists(target));
            break;
        case After::kFolder:
            EXPECT_TRUE(GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
            break;
        }
        // A swap must leave the previous bytes in the backup. Rows that expect none check the
        // default name only.
        if (c.backup) {
            ASSERT_TRUE(ReadBytes(dir.file(c.backup), &now));
            EXPECT_TRUE(now == oldBytes) << "backup does not hold the old target";
        } else {
            EXPECT_FALSE(Exists(dir.file(kBak)));
        }
        // A successful run moves new.dll away; a refused one must leave it in place with its bytes
        // unchanged.
        if (c.newSize) {
            EXPECT_EQ(Exists(newPath), c.newStays);
            if (c.newStays && ReadBytes(newPath, &now)) {
                EXPECT_TRUE(now == newBytes);
            }
        }
    }
}

TEST(UpdaterProgram, CommandLinesAndFileSituations)
{
    // Checked once up front, so that a missing program gives one clear failure and not one in
    // every row.
    ASSERT_TRUE(Exists(ExeDir() + kTestExe));
    int serial = 0;
    for (const ExeCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // RunCase is a function of its own because a failed ASSERT returns only from the function
        // it is in, so the remaining rows still run.
        RunCase(c, ++serial);
    }
}

// Covers the gap between the digest check and the swap. The program checks new.dll first and then
// waits for the host, and in that time nobody may put other bytes in its place.
TEST(UpdaterProgram, NewFileCannotBeSwappedWhileWaitingForTheHost)
{
    const std::wstring exe = ExeDir() + kTestExe;
    TempDir dir;
    const std::wstring target = dir.file(L"target.dll");
    const std::wstring newPath = dir.file(L"new.dll");
    const std::string oldBytes = MakeImage(5000, 21);
    const std::string verified = MakeImage(7000, 22);
    ASSERT_TRUE(WriteBytes(target, oldBytes));
    ASSERT_TRUE(WriteBytes(newPath, verified));
    const std::string sha = qelmar::updater::HashFileSha256(newPath);

    PROCESS_INFORMATION host;
    // The host lives 3 s, which keeps the program waiting long enough for the attempts below.
    ASSERT_TRUE(StartProcess(ExeDir() + L"updater_test_sleeper.exe", L"3000", &host));
    const std::wstring args = L"--log \"" + dir.file(L"u.log") + L"\" --target \"" + target + L"\" --new \"" + newPath +
                              L"\" --sha256 " + std::wstring(sha.begin(), sha.end()) + L" --pid " +
                              std::to_wstring(host.dwProcessId);
    PROCESS_INFORMATION run;
    ASSERT_TRUE(StartProcess(exe, args, &run));

    // Once verified, the program waits for the host while it holds the new file.
    bool verifiedSeen = false;
    // Polls the log for up to 200 x 10 ms, about 2 s, which is less than the host's 3 s. The log
    // can be read while the program runs.
    for (int i = 0; i < 200 && !verifiedSeen; ++i) {
        Sleep(10);
        verifiedSeen = AnyMatches(Messages(dir.file(L"u.log")), "sha256 verified.*");
    }
    EXPECT_TRUE(verifiedSeen);
    // Tries the three ways to exchange the file: overwrite it, move it aside, delete it. The other
    // image has the same size, so only its bytes would give it away.
    EXPECT_FALSE(WriteBytes(newPath, MakeImage(7000, 23)));
    EXPECT_FALSE(MoveFileExW(newPath.c_str(), dir.file(L"aside.dll").c_str(), 0));
    EXPECT_FALSE(DeleteFileW(newPath.c_str()));

    // Starts at 99 so that a failed query is not taken for exit code 0.
    DWORD code = 99;
    EXPECT_EQ(WaitForSingleObject(run.hProcess, 60000), WAIT_OBJECT_0);
    GetExitCodeProcess(run.hProcess, &code);
    FinishProcess(&run, 0);
    FinishProcess(&host, 0);
    EXPECT_EQ(code, 0u);
    std::string now;
    ASSERT_TRUE(ReadBytes(target, &now));
    // The installed bytes must be the ones that were hashed before the wait.
    EXPECT_TRUE(now == verified);
    ASSERT_TRUE(ReadBytes(target + L".bak", &now));
    EXPECT_TRUE(now == oldBytes);
}

// Runs the program with its normal timing once, on files that nobody holds, and compares the
// entire log. The messages must come in this order: the digest is confirmed before the backup is
// written, and the backup is written before the swap.
TEST(UpdaterProgram, ReleaseBuildSwapsAndLogs)
{
    const std::wstring exe = ExeDir() + kReleaseExe;
    TempDir dir;
    const std::wstring target = dir.file(L"target.dll");
    const std::wstring newPath = dir.file(L"new.dll");
    const std::string newBytes = MakeImage(9000, 31);
    ASSERT_TRUE(WriteBytes(target, MakeImage(5000, 32)));
    ASSERT_TRUE(WriteBytes(newPath, newBytes));
    const std::string sha = qelmar::updater::HashFileSha256(newPath);
    // Without arguments the program must stop with code 2 and leave the files alone, as the next
    // run still needs them.
    EXPECT_EQ(RunProcess(exe, L"", 60000), 2);
    const std::wstring args = L"--target \"" + target + L"\" --new \"" + newPath + L"\" --sha256 " +
                              std::wstring(sha.begin(), sha.end()) + L" --log \"" + dir.file(L"u.log") + L"\"";
    EXPECT_EQ(RunProcess(exe, args, 60000), 0);
    const std::vector<std::string> expect{"start target=" + Narrow(target) + " new=" + Narrow(newPath) +
                                              " backup=" + Narrow(target) + ".bak",
                                          "sha256 of new file = " + sha,
                                          "sha256 verified against the manifest",
                                          "backup written " + Narrow(target) + ".bak",
                                          "swapped in new build",
                                          "done"};
    EXPECT_EQ(Messages(dir.file(L"u.log")), expect);
    std::string now;
    ASSERT_TRUE(ReadBytes(target, &now));
    EXPECT_TRUE(now == newBytes);
}

}  // namespace
