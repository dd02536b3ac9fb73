/*
 * Races eight threads into StartUpdateCheck and expects the log of exactly one check. The test key
 * and manifest address are set before the first call, because the winning check depends on both.
 * Two later calls with other arguments must leave no trace in the log.
 */
#include "update/update_win.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "update/update_test_seam.h"
#include "update/tests/win_test_support.h"

namespace qelmar {
namespace {

using test::ScopedEnv;
using test::TempLogDir;

// The once-flag is per module, so this program holds only this test.
TEST(StartUpdateCheck, FirstCallOfTheModuleWins)
{
    QELMAR_REQUIRE_SERVER();
    TempLogDir log;
    const std::wstring url = test::ServerUrl("/t/start/manifest_ok.json");
    ScopedEnv manifest(L"QELMAR_UPDATE_MANIFEST", url);
    SetTrustedManifestKeyForTesting(&test::ServerKey());

    // Holds the threads back until all eight exist, so their first calls collide instead of
    // running one after another.
    std::atomic<bool> go{false};
    std::vector<std::thread> callers;
    for (int t = 0; t < 8; ++t)
        callers.emplace_back([&go] {
            while (!go.load())
                std::this_thread::yield();
            for (int i = 0; i < 20; ++i)
                StartUpdateCheck("qelmar-eq", "Qelmar EQ", "1.1.2");
        });
    const ULONGLONG t0 = GetTickCount64();
    go = true;
    for (auto& t : callers)
        t.join();
    const ULONGLONG returned = GetTickCount64() - t0;
    // These come after the 160 calls above (8 threads, 20 each), so the check is already claimed.
    // The null arguments must therefore be ignored too.
    StartUpdateCheck("qelmar-reverb", "Qelmar Reverb", "1.1.2");
    StartUpdateCheck(nullptr, nullptr, nullptr);

    // This is the last line a passing check writes, so the earlier ones are in the log once it
    // appears.
    ASSERT_TRUE(log.waitFor("check: auto-install is locked", 1, 30000)) << log.raw();
    const ULONGLONG finished = GetTickCount64() - t0;
    std::printf("[ timing   ] 160 calls returned after %llu ms; check done after %llu ms\n", returned, finished);
    Sleep(300);  // a second check would have logged by now
    // No sorting is needed here: one check writes its lines in order.
    EXPECT_EQ(log.messages(),
              (std::vector<std::string>{"check: id=qelmar-eq app=Qelmar EQ version=1.1.2 manifest=" + WideToUtf8(url),
                                        "check: signature ok for qelmar-eq 1.1.3",
                                        "check: auto-install is locked (QELMAR_AUTO_INSTALL=0); stopping after "
                                        "verification"}));
    std::printf("%s", log.raw().c_str());
}

}  // namespace
}  // namespace qelmar
