// The update check through the real modules: one check per module and process, all in one log,
// and a module unloaded at once still finishes its check.
#include "tests/host/test_host.h"

#include "public.sdk/source/vst/hosting/module.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using qelmar::test::Plugin;

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

int Count(const std::string& text, const std::string& needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
        ++n;
    return n;
}

class UpdateEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* server = std::getenv("QELMAR_TEST_SERVER_DIR");
        ASSERT_TRUE(server) << "needs the update test server fixture";
        std::istringstream info(ReadFile(std::string(server) + "/server.txt"));
        std::string word;
        info >> word >> port;
        ASSERT_GT(port, 0);
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        logDir = std::string(temp) + "qelmar-e2e-" + std::to_string(GetCurrentProcessId()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        CreateDirectoryA(logDir.c_str(), nullptr);
        DeleteFileA((logDir + "\\update.log").c_str());
        manifest = "http://user:secret@127.0.0.1:" + std::to_string(port) + "/e2e/manifest_ok.json";
        SetEnvironmentVariableA("QELMAR_UPDATE_MANIFEST", manifest.c_str());
        SetEnvironmentVariableA("QELMAR_UPDATE_DIR", logDir.c_str());
    }

    // The log once it holds `lines` verdict lines, or what it holds after 15 s.
    std::string WaitForVerdicts(int lines)
    {
        std::string text;
        for (int i = 0; i < 300; ++i) {
            text = ReadFile(logDir + "\\update.log");
            if (Count(text, "check: REFUSED") + Count(text, "unreachable") >= lines)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return text;
    }

    int port = 0;
    std::string logDir, manifest;
};

TEST_F(UpdateEndToEnd, OneCheckPerModuleAndProcess)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::string error;
    auto eqA = Plugin::Load(qelmar::test::BundlePath("qelmar_eq"), error);
    ASSERT_TRUE(eqA) << error;
    auto eqB = Plugin::Load(qelmar::test::BundlePath("qelmar_eq"), error);
    ASSERT_TRUE(eqB) << error;
    auto rev = Plugin::Load(qelmar::test::BundlePath("qelmar_rev"), error);
    ASSERT_TRUE(rev) << error;

    const std::string log = WaitForVerdicts(2);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    RecordProperty("checks_ms", static_cast<int>(ms));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/e2e/manifest_ok.json";
    EXPECT_EQ(Count(log, "check: id=qelmar-eq app=Qelmar EQ version=1.1.2 manifest=" + url + "\r\n"), 1) << log;
    EXPECT_EQ(Count(log, "check: id=qelmar-reverb app=Qelmar Reverb version=1.1.2 manifest=" + url + "\r\n"), 1) << log;
    // The modules trust only the built-in key: a manifest signed with the test key is refused.
    EXPECT_EQ(Count(log, "check: REFUSED (bad-signature) - nothing downloaded, installed file untouched\r\n"), 2)
        << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << "credentials logged";
    EXPECT_EQ(log[0], '[');
}

TEST_F(UpdateEndToEnd, ModuleUnloadedAtOnceStillFinishesItsCheck)
{
    {
        std::string error;
        auto module = VST3::Hosting::Module::create(qelmar::test::BundlePath("qelmar_max"), error);
        ASSERT_TRUE(module) << error;
        const auto& factory = module->getFactory();
        for (const auto& info : factory.classInfos()) {
            if (info.category() != kVstAudioEffectClass)
                continue;
            auto component = factory.createInstance<Vst::IComponent>(info.ID());
            ASSERT_TRUE(component);
            ASSERT_EQ(component->initialize(qelmar::test::HostContext()), kResultOk);
            component->terminate();
        }
    }  // the module's last reference goes here; its check thread keeps it loaded until done
    const std::string log = WaitForVerdicts(1);
    EXPECT_EQ(Count(log, "check: id=qelmar-maximizer app=Qelmar Maximizer version=1.1.2"), 1) << log;
    EXPECT_EQ(Count(log, "check: REFUSED (bad-signature)"), 1) << log;
    // the thread releases the module as it ends
    HMODULE still = GetModuleHandleA("qelmar_max.vst3");
    for (int i = 0; still && i < 100; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        still = GetModuleHandleA("qelmar_max.vst3");
    }
    EXPECT_EQ(still, nullptr);
}

}  // namespace
