// Offscreen rendering natively (cairo): the logo loader and a view drawn to pixels.
#include "framework/ui/design_view.h"
#include "framework/ui/logo.h"
#include "framework/ui/tools/render.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace qelmar {
namespace {

// Runs each test in its own temporary working directory with logging on. The log is expected there
// under a relative name, and the process id keeps parallel runs apart.
class LogoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitOffscreenVstgui();
        // The loaded logo is module-wide state that outlives a test, so it is cleared before and
        // after each one.
        ResetLogoForTesting();
        dir = std::filesystem::temp_directory_path() / ("qelmar-logo-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir);
        setenv("QELMAR_LOG", "1", 1);
    }
    void TearDown() override
    {
        unsetenv("QELMAR_LOG");
        // Leave the directory before deleting it, so the process does not keep a removed working
        // directory.
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
        ResetLogoForTesting();
    }
    // Gives an empty string when the file does not exist, so an empty result also covers a log
    // that was never created.
    std::string logText()
    {
        std::ifstream f(dir / "qelmar-logo.log");
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::filesystem::path dir, old;
};

TEST_F(LogoTest, FitsOnceIntoTheFirstSlot)
{
    // The slot w x h and the fitted size. Width limits each case: 26 * 461 / 586 = 20.45 gives 20,
    // and 40 gives 31.47, so 31. A 1 x 1 slot still yields one pixel of height.
    struct Case {
        double w, h;
        int fw, fh;
    } cases[] = {{26, 28, 26, 20}, {40, 40, 40, 31}, {1, 1, 1, 1}};
    for (const Case& c : cases) {
        // Without this the first fit would stay for the remaining cases.
        ResetLogoForTesting();
        LoadLogo(EmbeddedLogo(), EmbeddedLogoSize(), c.w, c.h, kLogoWidth, kLogoHeight);
        ASSERT_TRUE(ModuleLogo().bitmap) << c.w;
        EXPECT_EQ(ModuleLogo().width, c.fw);
        EXPECT_EQ(ModuleLogo().height, c.fh);
    }
    // a later call with another slot keeps the first fit
    LoadLogo(EmbeddedLogo(), EmbeddedLogoSize(), 400, 400, kLogoWidth, kLogoHeight);
    // The width is still that of the last loop case, the 1 x 1 slot.
    EXPECT_EQ(ModuleLogo().width, 1);
    EXPECT_TRUE(logText().empty());
}

TEST_F(LogoTest, FailuresAreFinalAndLogged)
{
    // A slot of zero width is refused; the log line names the image size, not the slot.
    LoadLogo(EmbeddedLogo(), EmbeddedLogoSize(), 0, 28, kLogoWidth, kLogoHeight);
    EXPECT_FALSE(ModuleLogo().bitmap);
    LoadLogo(EmbeddedLogo(), EmbeddedLogoSize(), 26, 28, kLogoWidth, kLogoHeight);
    EXPECT_FALSE(ModuleLogo().bitmap);  // never retried
    EXPECT_EQ(logText(), "bad input 586 x 461\n");

    // Allows a new attempt but leaves the log file alone, so the next failure is appended to the
    // first line.
    ResetLogoForTesting();
    std::string garbage(500, 'x');
    LoadLogo(garbage.data(), static_cast<uint32_t>(garbage.size()), 26, 28, kLogoWidth, kLogoHeight);
    EXPECT_FALSE(ModuleLogo().bitmap);
    EXPECT_EQ(logText(), "bad input 586 x 461\npng decode failed 0 x 0\n");
}

TEST_F(LogoTest, NoLogWithoutTheVariable)
{
    // SetUp switched logging on; it must be off before the load.
    unsetenv("QELMAR_LOG");
    LoadLogo(nullptr, 0, 26, 28, kLogoWidth, kLogoHeight);
    EXPECT_FALSE(std::filesystem::exists(dir / "qelmar-logo.log"));
}

struct Rgba {
    int r, g, b, a;
};

// Reads four bytes per pixel, rows stored one after another. x and y must lie inside the image, as
// there is no range check.
Rgba PixelAt(const std::string& px, int w, int x, int y)
{
    // unsigned char keeps values above 127 positive; the size_t cast makes the offset arithmetic
    // unsigned and wide.
    const auto* p = reinterpret_cast<const unsigned char*>(px.data()) + (static_cast<size_t>(y) * w + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(Render, PlainViewShowsBackgroundLogoAndTitle)
{
    ResetLogoForTesting();
    const int w = 1400, h = 700;  // letter-boxed: 110 units each side
    auto view = VSTGUI::makeOwned<PlainView>(VSTGUI::CRect(0, 0, w, h), VSTGUI::CColor(9, 11, 14, 255), "Qelmar EQ");
    const std::string px = RenderViewPixels(view, w, h);
    ASSERT_EQ(px.size(), static_cast<size_t>(w) * h * 4);
    // Lies in the left letter-box bar, so it shows that the background also covers the area
    // outside the design space.
    const Rgba corner = PixelAt(px, w, 2, 2);
    EXPECT_EQ(corner.r, 9);
    EXPECT_EQ(corner.g, 11);
    EXPECT_EQ(corner.b, 14);
    // Counts pixels by colour range instead of comparing an exact image, which leaves room for
    // differences in antialiasing and fonts.
    int gold = 0, light = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba p = PixelAt(px, w, x, y);
            gold += p.r > 180 && p.g > 140 && p.b < 90;
            light += p.r > 200 && p.g > 200 && p.b > 190;
        }
    EXPECT_GT(gold, 500);   // logo and rule
    EXPECT_GT(light, 100);  // title text
    ASSERT_TRUE(ModuleLogo().bitmap);
    // Width limits the fit: 200 / 586 is smaller than 160 / 461, and 461 * 200 / 586 = 157.3 gives
    // 157.
    EXPECT_EQ(ModuleLogo().width, 200);  // 586 x 461 fitted into 200 x 160
    EXPECT_EQ(ModuleLogo().height, 157);
}

}  // namespace
}  // namespace qelmar
