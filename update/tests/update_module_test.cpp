/*
 * Drives two DLLs, each with its own copy of the update client, through an unload that comes while
 * a check may still be running. StartAndUnload loads a module, calls its exported start function
 * several times and drops the only reference the test holds. The test then reads the shared log,
 * expecting one check per module, and polls until both modules have left the process.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "update/tests/win_test_support.h"

namespace qelmar {
namespace {

using test::ScopedEnv;
using test::TempLogDir;

using StartFn = void (*)(const char*, const char*, const char*);

std::wstring BesideThisProgram(const wchar_t* file)
{
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring dir(exe);
    return dir.substr(0, dir.find_last_of(L"\\/") + 1) + file;
}

// Loads a module, starts its check and unloads it at once, as a scanning host may do.
void StartAndUnload(const std::wstring& path, const char* id, int calls)
{
    HMODULE m = LoadLibraryW(path.c_str());
    ASSERT_NE(m, nullptr) << WideToUtf8(path);
    auto start = reinterpret_cast<StartFn>(reinterpret_cast<void*>(GetProcAddress(m, "QelmarTestStartUpdateCheck")));
    ASSERT_NE(start, nullptr);
    for (int i = 0; i < calls; ++i)
        start(id, "Qelmar Test", "1.1.2");
    FreeLibrary(m);
}

TEST(UpdateModule, OneCheckPerModuleAndUnloadDuringTheCheck)
{
    QELMAR_REQUIRE_SERVER();
    TempLogDir log;
    const std::wstring url = test::ServerUrl("/t/module/manifest_ok.json");
    ScopedEnv manifest(L"QELMAR_UPDATE_MANIFEST", url);
    const std::wstring a = BesideThisProgram(L"update_test_module.dll");
    const std::wstring b = BesideThisProgram(L"update_test_module_b.dll");

    StartAndUnload(a, "qelmar-eq", 3);
    StartAndUnload(b, "qelmar-reverb", 2);

    // The test key is not the modules' key: both checks end at the signature.
    const std::string refused = "check: REFUSED (bad-signature) - nothing downloaded, installed file untouched";
    ASSERT_TRUE(log.waitFor(refused, 2, 30000)) << log.raw();
    // The comparison below is exact, so a surplus check gets time to show up in the log.
    Sleep(300);
    auto lines = log.messages();
    // The two modules log from separate threads, so their lines can interleave. Sorted, "check:
    // REFUSED" precedes "check: id=" because 'R' is below 'i' in ASCII.
    std::sort(lines.begin(), lines.end());
    const std::string head = " app=Qelmar Test version=1.1.2 manifest=" + WideToUtf8(url);
    EXPECT_EQ(lines, (std::vector<std::string>{refused, refused, "check: id=qelmar-eq" + head,
                                               "check: id=qelmar-reverb" + head}));

    // Each thread released its module on the way out.
    const ULONGLONG end = GetTickCount64() + 10000;
    // GetModuleHandleW adds no reference, so polling does not itself keep a module loaded.
    while ((GetModuleHandleW(a.c_str()) || GetModuleHandleW(b.c_str())) && GetTickCount64() < end)
        Sleep(20);
    EXPECT_EQ(GetModuleHandleW(a.c_str()), nullptr);
    EXPECT_EQ(GetModuleHandleW(b.c_str()), nullptr);
    std::printf("%s", log.raw().c_str());
}

}  // namespace
}  // namespace qelmar
