// Every module's editor on a real window under Wine and Xvfb: it opens, draws, resizes and
// closes, and opening it changes nothing in a restored project.
#include "tests/host/test_host.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "public.sdk/source/vst/hosting/hostclasses.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Steinberg;
using qelmar::test::ParamPoint;
using qelmar::test::Plugin;
using qelmar::test::RecordedEdit;

namespace {

// These names serve both as bundle names and as test name suffixes, so they must stick to letters,
// digits and underscores, as GoogleTest requires.
const char* const kModules[] = {"qelmar_eq", "qelmar_rev", "qelmar_comp", "qelmar_max"};

// Runs the message loop of the calling thread for a given time. Editor timers and paints depend on
// it, because nothing else in these tests dispatches messages.
void Pump(int milliseconds)
{
    // Bounded by time even when timers and paints keep the queue busy.
    const DWORD end = GetTickCount() + milliseconds;
    // The signed difference stays right when the tick counter wraps: with end at 16 and the
    // counter 16 short of wrapping, it gives 32.
    while (static_cast<int>(end - GetTickCount()) > 0) {
        MSG msg;
        while (static_cast<int>(end - GetTickCount()) > 0 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // Gives up the processor briefly once the queue is empty instead of spinning until the
        // deadline.
        Sleep(5);
    }
}

// w and h are the client area that the editor gets; the window itself is made larger by its frame
// and title bar. Returns null if the window cannot be created.
HWND MakeHostWindow(int w, int h)
{
    // A window class can be registered once per process, so the static initializer does it on the
    // first call and later calls reuse the name.
    static const wchar_t* cls = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QelmarTestHost";
        // The white background makes parts that the editor has not painted pure white, which the
        // drawing test counts as blank.
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        RegisterClassExW(&wc);
        return L"QelmarTestHost";
    }();
    RECT r{0, 0, w, h};
    AdjustWindowRect(&r, WS_OVERLAPPEDWINDOW, FALSE);
    return CreateWindowExW(0, cls, L"Qelmar test host", WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20,
                           r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
}

// The window's client area from the screen, as 32-bit BGRX rows.
std::vector<uint32_t> Capture(HWND window, int w, int h)
{
    // Reads from the screen rather than from the window's own context, so child windows are
    // included, just as they appear. Anything covering the window would be captured too.
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    // A negative height stores the top row first, so pixel (x, y) is at y * w + x.
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(mem, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, dib);
    BitBlt(mem, 0, 0, w, h, screen, origin.x, origin.y, SRCCOPY);
    // The pixels belong to the bitmap, so they are copied out before it is deleted.
    std::vector<uint32_t> px(static_cast<const uint32_t*>(bits), static_cast<const uint32_t*>(bits) + w * h);
    // The old bitmap goes back into the context first, because a bitmap cannot be deleted while it
    // is selected.
    SelectObject(mem, old);
    DeleteObject(dib);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return px;
}

// Writes a picture for a person to look at. A file that cannot be opened is skipped silently, so
// it never fails a test.
void SaveBmp(const std::string& path, const std::vector<uint32_t>& px, int w, int h)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return;
    BITMAPFILEHEADER fh{};
    BITMAPINFOHEADER ih{};
    ih.biSize = sizeof ih;
    ih.biWidth = w;
    // Negative again, to match the row order from Capture. Rows of 32-bit pixels are already
    // multiples of 4 bytes and need no padding.
    ih.biHeight = -h;
    ih.biPlanes = 1;
    ih.biBitCount = 32;
    fh.bfType = 0x4D42;
    fh.bfOffBits = sizeof fh + sizeof ih;
    // Headers of 14 and 40 bytes come before the pixels, so a 1180 by 700 picture gives 54 +
    // 3304000 = 3304054.
    fh.bfSize = fh.bfOffBits + static_cast<DWORD>(px.size() * 4);
    std::fwrite(&fh, sizeof fh, 1, f);
    std::fwrite(&ih, sizeof ih, 1, f);
    std::fwrite(px.data(), 4, px.size(), f);
    std::fclose(f);
}

// Counts direct children only, not the windows nested inside them.
int CountChildren(HWND parent)
{
    int n = 0;
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        ++n;
    return n;
}

// Pixels that only the module's own view paints at its default size and values (the logo
// alone has none of them): colour within 12 of the sum of channel differences.
void ExpectViewPixels(const std::string& module, const std::vector<uint32_t>& px, int w, int h)
{
    // A point in the captured picture and the colour expected there.
    struct Probe {
        const char* module;
        const char* what;
        int x, y, r, g, b;
    };
    // The equalizer has no entry and passes through here unchecked; its own capture test looks at
    // its drawing.
    static const Probe probes[] = {
        {"qelmar_comp", "bypass button (running)", 1120, 21, 232, 196, 106},
        {"qelmar_comp", "knee zone over the transfer plot", 660, 300, 33, 32, 27},
        {"qelmar_comp", "preset box", 820, 22, 13, 18, 25},
        {"qelmar_comp", "mix value box", 115, 567, 17, 22, 30},
        {"qelmar_max", "true-peak button (on)", 805, 19, 232, 196, 106},
        {"qelmar_max", "bypass button (running)", 1112, 21, 232, 196, 106},
        {"qelmar_max", "preset box", 640, 22, 13, 18, 25},
        {"qelmar_rev", "bypass button (running)", 1115, 26, 232, 196, 106},
        {"qelmar_rev", "preset box", 570, 22, 13, 18, 25},
        {"qelmar_rev", "unlit tail meter segment", 1124, 258, 24, 30, 39},
    };
    for (const Probe& p : probes) {
        if (module != p.module)
            continue;
        // The coordinates hold for this size alone, and the check also keeps the index below
        // inside px. A failed assertion leaves this helper, but the calling test goes on.
        ASSERT_EQ(w, 1180);
        ASSERT_EQ(h, 700);
        const uint32_t v = px[static_cast<size_t>(p.y) * w + p.x];
        const int r = (v >> 16) & 0xFF, g = (v >> 8) & 0xFF, b = v & 0xFF;
        // The three differences are added up: 228, 199, 110 against 232, 196, 106 gives 4 + 3 + 4
        // = 11 and passes, while 12 fails.
        EXPECT_LT(std::abs(r - p.r) + std::abs(g - p.g) + std::abs(b - p.b), 12)
            << p.what << " at " << p.x << "," << p.y << ": " << r << " " << g << " " << b;
    }
}

// Has no state of its own; it carries the module name to the tests as their parameter.
class EditorTest : public ::testing::TestWithParam<const char*> {};

TEST_P(EditorTest, OpensDrawsResizesAndCloses)
{
    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath(GetParam()), error);
    ASSERT_TRUE(plugin) << error;
    // The caller owns the returned view and has to release it before the plug-in goes away at the
    // end of the test.
    IPlugView* view = plugin->controller()->createView("editor");
    ASSERT_TRUE(view);
    EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeHWND), kResultTrue);
    EXPECT_EQ(view->canResize(), kResultTrue);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    // The size is known before the view has a window, so the host window can be made to fit.
    const int w = size.getWidth(), h = size.getHeight();
    EXPECT_GE(w, 400);
    EXPECT_GE(h, 300);

    HWND host = MakeHostWindow(w, h);
    ASSERT_TRUE(host);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
    // The editor has to put exactly one window directly into the host; the later checks find its
    // frame that way.
    EXPECT_EQ(CountChildren(host), 1);
    // Timers tick and the frame paints; the first paint of a process can take a while under Wine.
    std::vector<uint32_t> px;
    int gold = 0, white = 0;
    // Waits as briefly as the machine allows: the loop ends once enough gold is seen and gives up
    // after 600 + 39 * 250 ms, about 10 seconds of pumping.
    for (int attempt = 0; attempt < 40; ++attempt) {
        Pump(attempt == 0 ? 600 : 250);
        px = Capture(host, w, h);
        gold = white = 0;
        for (uint32_t p : px) {
            const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
            // Each comparison adds 0 or 1, so these are pixel counts of the latest capture.
            gold += r > 170 && g > 130 && b < 100;
            white += r == 255 && g == 255 && b == 255;
        }
        if (gold > 200)
            break;
    }
    // Saved before the checks below, so a failing run leaves its picture as well.
    if (const char* dir = std::getenv("QELMAR_RENDER_DIR"))
        SaveBmp(std::string(dir) + "/" + GetParam() + "-wine.bmp", px, w, h);
    EXPECT_GT(gold, 200) << "no logo drawn";
    EXPECT_LT(white, static_cast<int>(px.size()) / 2) << "the window stayed blank";
    ExpectViewPixels(GetParam(), px, w, h);

    // The host learns the real minimum; the frame never grows beyond the window it is given.
    ViewRect small(0, 0, 800, 600);
    // The view corrects the rectangle in place: 800 is raised to 900, or to the default width if
    // that is smaller, and the height of 600 is kept.
    ASSERT_EQ(view->checkSizeConstraint(&small), kResultTrue);
    EXPECT_EQ(small.getWidth(), w < 900 ? w : 900);
    EXPECT_EQ(small.getHeight(), 600);
    // Deliberately smaller than the minimum reported above, as a host may ignore that answer. The
    // frame must still fit inside 800 by 520.
    ViewRect given(0, 0, 800, 520);
    EXPECT_EQ(view->onSize(&given), kResultOk);
    Pump(100);
    HWND frame = GetWindow(host, GW_CHILD);
    ASSERT_TRUE(frame);
    RECT fr{};
    GetClientRect(frame, &fr);
    EXPECT_LE(fr.right - fr.left, 800);
    EXPECT_LE(fr.bottom - fr.top, 520);
    ViewRect none;
    // A missing rectangle has to be refused, not read.
    EXPECT_EQ(view->onSize(nullptr), kResultFalse);
    (void)none;

    EXPECT_EQ(view->removed(), kResultOk);
    Pump(50);
    EXPECT_EQ(CountChildren(host), 0) << "the frame's window outlived the editor";
    // The editor can be opened again after closing.
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
    Pump(100);
    EXPECT_EQ(view->removed(), kResultOk);
    // A count of zero shows that two rounds of attaching and removing left no reference to the
    // view behind.
    EXPECT_EQ(view->release(), 0u);
    DestroyWindow(host);
}

// The equalizer's editor draws its graph: the summed response of the default bands (all at
// 0 dB) lies on the 0 dB line at design y 276 in the gold gradient, and the Arabic title,
// drawn glyph by glyph, shows in gold.
// The equalizer's editor open on a host window, with the design space's place in it.
class EqEditorCapture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string error;
        plugin = Plugin::Load(qelmar::test::BundlePath("qelmar_eq"), error);
        ASSERT_TRUE(plugin) << error;
        view = plugin->controller()->createView("editor");
        ASSERT_TRUE(view);
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultOk);
        w = size.getWidth();
        h = size.getHeight();
        host = MakeHostWindow(w, h);
        ASSERT_TRUE(host);
        ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
        ASSERT_EQ(view->getSize(&size), kResultOk);
        scale = std::min(size.getWidth() / 1180.0, size.getHeight() / 700.0);
        ox = (size.getWidth() - 1180 * scale) / 2;
        oy = (size.getHeight() - 700 * scale) / 2;
    }
    void TearDown() override
    {
        if (view) {
            EXPECT_EQ(view->removed(), kResultOk);
            EXPECT_EQ(view->release(), 0u);
        }
        if (host)
            DestroyWindow(host);
    }

    std::unique_ptr<Plugin> plugin;
    IPlugView* view = nullptr;
    HWND host = nullptr;
    int w = 0, h = 0;
    double scale = 1.0, ox = 0.0, oy = 0.0;
};

TEST_F(EqEditorCapture, DrawsTheGraphAndArabicText)
{
    auto goldish = [](uint32_t p) {
        const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
        return r > 190 && g > 110 && g < 235 && b < 130;
    };
    std::vector<uint32_t> px;
    int onLine = 0, columns = 0, title = 0;
    for (int attempt = 0; attempt < 40; ++attempt) {
        Pump(attempt == 0 ? 600 : 250);
        px = Capture(host, w, h);
        auto at = [&](int x, int y) {
            return px[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w + std::clamp(x, 0, w - 1)];
        };
        onLine = columns = 0;
        for (double dx = 60; dx < 1040; dx += 7) {
            const int x = static_cast<int>(ox + dx * scale), y = static_cast<int>(oy + 276 * scale);
            ++columns;
            onLine += goldish(at(x, y - 1)) || goldish(at(x, y)) || goldish(at(x, y + 1));
        }
        title = 0;
        for (double dy = 3; dy < 23; dy += 0.5)
            for (double dx = 54; dx < 194; dx += 0.5)
                title += goldish(at(static_cast<int>(ox + dx * scale), static_cast<int>(oy + dy * scale)));
        if (onLine > columns * 3 / 4 && title > 0)
            break;
    }
    if (const char* dir = std::getenv("QELMAR_RENDER_DIR"))
        SaveBmp(std::string(dir) + "/qelmar_eq-graph-wine.bmp", px, w, h);
    EXPECT_GT(onLine, columns * 3 / 4) << "no gold sum curve on the 0 dB line";
    EXPECT_GT(title, 0) << "no Arabic title";
}

// The selected band 3 (250 Hz) raised above the graph's range is pinned at its top; its delete
// mark and Q button stay inside the graph, so the header's undo, redo and reset row looks as it
// does with the band at 0 dB.
TEST_F(EqEditorCapture, BandPinnedAtTheTopLeavesTheHeaderAlone)
{
    Vst::IEditController* c = plugin->controller();
    // Design rectangle x0..x1 x y0..y1 of a capture.
    auto region = [&](const std::vector<uint32_t>& px, double x0, double y0, double x1, double y1) {
        std::vector<uint32_t> out;
        for (int y = static_cast<int>(oy + y0 * scale); y < static_cast<int>(oy + y1 * scale); ++y)
            for (int x = static_cast<int>(ox + x0 * scale); x < static_cast<int>(ox + x1 * scale); ++x)
                out.push_back(px[static_cast<size_t>(y) * w + x] & 0xFFFFFF);
        return out;
    };
    auto goldTitle = [&](const std::vector<uint32_t>& px) {
        for (uint32_t p : region(px, 54, 3, 194, 23))
            if (((p >> 16) & 0xFF) > 190 && ((p >> 8) & 0xFF) > 110 && (p & 0xFF) < 130)
                return true;
        return false;
    };
    // First the band at 0 dB, once the view has drawn; then at +24 dB, once its handle has moved.
    std::vector<uint32_t> flat;
    for (int attempt = 0; attempt < 40 && (flat.empty() || !goldTitle(flat)); ++attempt) {
        Pump(attempt == 0 ? 600 : 250);
        flat = Capture(host, w, h);
    }
    ASSERT_TRUE(goldTitle(flat)) << "the view did not draw";
    Pump(200);
    flat = Capture(host, w, h);
    const auto handleArea = [&](const std::vector<uint32_t>& px) { return region(px, 393, 40, 425, 66); };
    const std::vector<uint32_t> flatHandle = handleArea(flat);
    c->setParamNormalized(13, 1.0);  // band 3's gain
    std::vector<uint32_t> pinned;
    for (int attempt = 0; attempt < 40 && (pinned.empty() || handleArea(pinned) == flatHandle); ++attempt) {
        Pump(attempt == 0 ? 300 : 250);
        pinned = Capture(host, w, h);
    }
    Pump(200);
    pinned = Capture(host, w, h);
    if (const char* dir = std::getenv("QELMAR_RENDER_DIR"))
        SaveBmp(std::string(dir) + "/qelmar_eq-pinned-wine.bmp", pinned, w, h);
    ASSERT_NE(handleArea(pinned), flatHandle) << "the band did not move to the top";
    const std::vector<uint32_t> a = region(flat, 300, 9, 560, 33), b = region(pinned, 300, 9, 560, 33);
    int changed = 0;
    for (size_t i = 0; i < a.size(); ++i)
        changed += a[i] != b[i];
    EXPECT_EQ(changed, 0) << "pixels of the undo, redo and reset row changed";
}

// APPDATA pointed at a fresh folder for one test (the reverb's user default lives there).
class TempAppData {
public:
    TempAppData()
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // Process id and tick count keep test programs that run at the same time out of each
        // other's folders.
        folder = std::filesystem::path(temp) /
                 ("qelmar-editor-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount()));
        std::filesystem::create_directories(folder);
        wchar_t old[32768];
        // A result of 0 means unset or empty, and one of 32768 or more means that the value did
        // not fit; neither is saved.
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", old, 32768);
        hadOld = n > 0 && n < 32768;
        if (hadOld)
            saved = old;
        // The environment belongs to the whole process, so the object must exist before a plug-in
        // that reads the folder is loaded.
        SetEnvironmentVariableW(L"APPDATA", folder.wstring().c_str());
    }
    ~TempAppData()
    {
        // A null value removes the variable, which restores the case where none was saved.
        SetEnvironmentVariableW(L"APPDATA", hadOld ? saved.c_str() : nullptr);
        std::error_code ec;
        // The form with an error code does not throw, which matters in a destructor; a folder that
        // cannot be removed is left behind.
        std::filesystem::remove_all(folder, ec);
    }
    // Writes the reverb's user default file: bypass on, diffusion 0.75.
    void putReverbUserDefault() const
    {
        const auto dir = folder / "Qelmar" / "Presets" / "qelmar-reverb";
        std::filesystem::create_directories(dir);
        if (FILE* f = _wfopen((dir / "_user_default.txt").wstring().c_str(), L"wb")) {
            std::fputs("12 1.0\n3 0.75\n", f);
            std::fclose(f);
        }
    }

private:
    std::filesystem::path folder;
    std::wstring saved;
    bool hadOld = false;
};

// Takes a snapshot keyed by parameter id, so two of them can be compared whole or value by value.
// Hidden and read-only parameters are included.
std::map<Vst::ParamID, double> ControllerValues(Vst::IEditController* c)
{
    std::map<Vst::ParamID, double> values;
    for (int32 i = 0; i < c->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        if (c->getParameterInfo(i, info) == kResultOk)
            values[info.id] = c->getParamNormalized(info.id);
    }
    return values;
}

// A processor state with every automatable parameter away from its default and the bypass off.
std::vector<uint8_t> NonDefaultState(const char* module)
{
    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath(module), error);
    EXPECT_TRUE(plugin) << error;
    // The assertion macros that leave a function work only in void ones, so this returns an empty
    // state and the caller checks for it.
    if (!plugin)
        return {};
    std::vector<ParamPoint> changes;
    Vst::IEditController* c = plugin->controller();
    for (int32 i = 0; i < c->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        if (c->getParameterInfo(i, info) != kResultOk ||
            (info.flags & (Vst::ParameterInfo::kIsReadOnly | Vst::ParameterInfo::kIsHidden)) ||
            !(info.flags & Vst::ParameterInfo::kCanAutomate))
            continue;
        // Picks the value on the far side of the middle: a default of 0.3 becomes 0.7 and one of
        // 0.5 becomes 0.2, so the distance is always at least 0.2.
        const double v = (info.flags & Vst::ParameterInfo::kIsBypass) ? 0.0
                         : info.defaultNormalizedValue < 0.5          ? 0.7
                                                                      : 0.2;
        changes.push_back({info.id, 0, v});
    }
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(plugin->start(48000, 256));
    std::vector<std::vector<float>> out;
    // Parameter changes reach the processor with a block, so one has to run before the state is
    // read. No input is given, which processT turns into silence.
    EXPECT_EQ(plugin->process32({}, out, 256, changes), kResultOk);
    plugin->stop();
    EXPECT_TRUE(plugin->getState(bytes));
    return bytes;
}

// Opens the editor on a host window, lets its timer run, and closes it again.
void OpenPumpAndClose(Vst::IEditController* controller)
{
    IPlugView* view = controller->createView("editor");
    ASSERT_TRUE(view);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    HWND host = MakeHostWindow(size.getWidth(), size.getHeight());
    ASSERT_TRUE(host);
    // The second round attaches the same view again, since reopening could write values even if
    // the first opening did not.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
        Pump(round == 0 ? 800 : 300);  // several 50 ms ticks and paints
        EXPECT_EQ(view->removed(), kResultOk);
        Pump(30);
    }
    EXPECT_EQ(view->release(), 0u);
    DestroyWindow(host);
}

TEST_P(EditorTest, OpeningARestoredProjectChangesNothing)
{
    // Declared before the plug-in and therefore destroyed after it, so the folder stays in place
    // for the plug-in's whole life. The default file turns the bypass on while the state has it
    // off, so a default applied by mistake on opening would show.
    TempAppData appData;
    appData.putReverbUserDefault();
    const std::vector<uint8_t> state = NonDefaultState(GetParam());
    ASSERT_FALSE(state.empty());

    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath(GetParam()), error);
    ASSERT_TRUE(plugin) << error;
    const auto fresh = ControllerValues(plugin->controller());
    ASSERT_EQ(plugin->setState(state), kResultOk);
    const auto restored = ControllerValues(plugin->controller());
    // Guards the test itself: if the state matched a fresh instance, a reset to defaults on
    // opening would go unnoticed.
    EXPECT_NE(restored, fresh) << "the state holds nothing but defaults";
    // Drops edits from loading and restoring, so whatever is found later came from the editor.
    plugin->takeEdits();

    OpenPumpAndClose(plugin->controller());
    const std::vector<RecordedEdit> edits = plugin->takeEdits();
    EXPECT_TRUE(edits.empty()) << edits.size() << " edits, the first on id " << (edits.empty() ? 0u : edits[0].id);
    const auto after = ControllerValues(plugin->controller());
    // Compared exactly, because a value that is written back after rounding would already count as
    // a change.
    for (const auto& [id, value] : restored)
        EXPECT_EQ(after.at(id), value) << "id " << id;
}

INSTANTIATE_TEST_SUITE_P(All, EditorTest, ::testing::ValuesIn(kModules),
                         [](const auto& info) { return std::string(info.param); });

// A new reverb starts from the user default file, in its processor and its controller alike;
// opening the editor writes nothing, also later, after the user changed a value.
TEST(ReverbEditor, NewInstanceStartsFromTheUserDefault)
{
    TempAppData appData;
    appData.putReverbUserDefault();
    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath("qelmar_rev"), error);
    ASSERT_TRUE(plugin) << error;
    Vst::IEditController* c = plugin->controller();
    // No editor has been opened yet, so these values must come from creating and connecting the
    // two halves.
    EXPECT_EQ(c->getParamNormalized(12), 1.0);
    EXPECT_DOUBLE_EQ(c->getParamNormalized(3), 0.75);
    // The processor's state (version 2: int32, then float64 values of ids 0..12 first) agrees.
    std::vector<uint8_t> state;
    ASSERT_TRUE(plugin->getState(state));
    // 4 bytes for the version and 13 values of 8 bytes make 108, enough for the two reads below.
    ASSERT_GE(state.size(), 4u + 8 * 13);
    double diffusion = 0, bypass = 0;
    // Id 3 starts at 4 + 24 = 28 and id 12 at 4 + 96 = 100. Copying avoids reading a double from
    // an unaligned address.
    std::memcpy(&diffusion, state.data() + 4 + 8 * 3, 8);
    std::memcpy(&bypass, state.data() + 4 + 8 * 12, 8);
    EXPECT_DOUBLE_EQ(diffusion, 0.75);
    EXPECT_EQ(bypass, 1.0);
    plugin->takeEdits();

    OpenPumpAndClose(c);
    EXPECT_TRUE(plugin->takeEdits().empty());
    EXPECT_EQ(c->getParamNormalized(12), 1.0);

    // Set on the controller directly, which does not go through the handler, so the list of edits
    // must still be empty at the end. Opening the editor again must not bring the user default
    // back.
    c->setParamNormalized(12, 0.0);  // the user switches it off
    OpenPumpAndClose(c);
    EXPECT_EQ(c->getParamNormalized(12), 0.0);
    EXPECT_TRUE(plugin->takeEdits().empty());
}

// Closing an editor waits until Direct3D has rendered every frame the editor gave it (under
// Wine the swapchain's release waits for the renderer). An editor with nothing new to show
// paints once, so once that frame is on screen and more ticks have passed, removed() is quick.
TEST(EditorClose, AnIdleEditorClosesQuickly)
{
    const auto gold = [](const std::vector<uint32_t>& px) {
        int n = 0;
        for (uint32_t p : px)
            n += ((p >> 16) & 0xFF) > 170 && ((p >> 8) & 0xFF) > 130 && (p & 0xFF) < 100;
        return n;
    };
    LARGE_INTEGER freq;
    QueryPerformanceFrequency(&freq);
    for (const char* module : {"qelmar_eq", "qelmar_rev"}) {
        SCOPED_TRACE(module);
        std::string error;
        auto plugin = Plugin::Load(qelmar::test::BundlePath(module), error);
        ASSERT_TRUE(plugin) << error;
        IPlugView* view = plugin->controller()->createView("editor");
        ASSERT_TRUE(view);
        ViewRect size;
        ASSERT_EQ(view->getSize(&size), kResultOk);
        const int w = size.getWidth(), h = size.getHeight();
        HWND host = MakeHostWindow(w, h);
        ASSERT_TRUE(host);
        // Pumps until the logo's pixels are on screen (or gone); false if that never happens.
        const auto logoShown = [&](bool shown) {
            for (int attempt = 0; attempt < 60; ++attempt) {
                if ((gold(Capture(host, w, h)) > 200) == shown)
                    return true;
                Pump(250);
            }
            return false;
        };
        std::vector<double> ms;
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(logoShown(false)) << "the last frame's pixels stayed";
            ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
            ASSERT_TRUE(logoShown(true)) << "no logo drawn";
            Pump(400);  // several ticks
            LARGE_INTEGER t0, t1;
            QueryPerformanceCounter(&t0);
            EXPECT_EQ(view->removed(), kResultOk);
            QueryPerformanceCounter(&t1);
            ms.push_back(1000.0 * double(t1.QuadPart - t0.QuadPart) / double(freq.QuadPart));
        }
        EXPECT_EQ(view->release(), 0u);
        DestroyWindow(host);
        std::string all;
        for (double v : ms)
            all += std::to_string(static_cast<int>(v)) + " ms ";
        std::sort(ms.begin(), ms.end());
        EXPECT_LT(ms[1], 150.0) << "removed() took " << all;
    }
}

// The equalizer's editor: opening and ticking after a state load writes nothing; the spectrum
// is analysed while it is open; closing it switches an audition and the analysis off.
namespace eq_editor {

// One bus with two identical channels, indexed by bus, channel and frame. The rate is fixed to the
// 48000 that the test starts with, and each call begins at phase 0.
std::vector<std::vector<std::vector<float>>> Sine(int n, double freq, double amp)
{
    std::vector<std::vector<std::vector<float>>> in(1, std::vector<std::vector<float>>(2, std::vector<float>(n)));
    for (int i = 0; i < n; ++i)
        in[0][0][i] = in[0][1][i] = static_cast<float>(amp * std::sin(2 * 3.14159265358979323846 * freq * i / 48000.0));
    return in;
}

// Skips the first quarter, where filters are still settling. Of 4096 samples the last 3072 count,
// and a sine of amplitude 0.5 gives about 0.354.
double TailRms(const std::vector<float>& v)
{
    double s = 0;
    for (size_t i = v.size() / 4; i < v.size(); ++i)
        s += double(v[i]) * v[i];
    return std::sqrt(s / double(v.size() - v.size() / 4));
}

// Overwrites one value in place. The index must lie inside the state, which the size check in the
// test below ensures for its calls.
void SetStateValue(std::vector<uint8_t>& state, int index, double value)
{
    std::memcpy(state.data() + 4 + 8 * index, &value, 8);
}

TEST(EqEditor, OpeningWritesNothingAndClosingEndsTheAudition)
{
    std::string error;
    auto plugin = Plugin::Load(qelmar::test::BundlePath("qelmar_eq"), error);
    ASSERT_TRUE(plugin) << error;
    ASSERT_TRUE(plugin->start(48000, 4096));
    std::vector<uint8_t> state;
    ASSERT_TRUE(plugin->getState(state));
    // 4 + 8 * 100 bytes, so indices 0 to 99 can be written. A different layout stops the test here
    // before it patches the wrong place.
    ASSERT_EQ(state.size(), 804u);
    SetStateValue(state, 12, 0.4);   // band 3's frequency
    SetStateValue(state, 40, 0.7);   // output gain
    SetStateValue(state, 53, 0.25);  // band 3's threshold
    ASSERT_EQ(plugin->setState(state), kResultOk);
    plugin->takeEdits();
    plugin->captureBinary("meters");
    // Processes one block and returns the bin count from the last meter message, recognised by its
    // size of 1980 bytes. A result of -1 means that no such message came, which differs from 0, a
    // message without bins.
    const auto lastBinCount = [&]() {
        std::vector<std::vector<float>> sink;
        EXPECT_EQ(plugin->process32(Sine(4096, 1000, 0.5), sink, 4096), kResultOk);
        const auto messages = plugin->takeMessages();
        int32_t count = -1;
        for (const auto& m : messages)
            if (m.binary.size() == 1980)
                std::memcpy(&count, m.binary.data() + 24, 4);
        return count;
    };
    EXPECT_EQ(lastBinCount(), 0);

    Vst::IEditController* c = plugin->controller();
    // Taken after the state load and before the view exists, so creating the view is covered by
    // the comparison as well.
    std::vector<double> before;
    for (Vst::ParamID id = 0; id < 120; ++id)
        before.push_back(c->getParamNormalized(id));

    IPlugView* view = c->createView("editor");
    ASSERT_TRUE(view);
    ViewRect size;
    ASSERT_EQ(view->getSize(&size), kResultOk);
    HWND host = MakeHostWindow(size.getWidth(), size.getHeight());
    ASSERT_TRUE(host);
    ASSERT_EQ(view->attached(host, kPlatformTypeHWND), kResultOk);
    ViewRect opened;
    ASSERT_EQ(view->getSize(&opened), kResultOk);
    EXPECT_EQ(opened.getWidth(), size.getWidth()) << "the host saw another size before opening";
    EXPECT_EQ(opened.getHeight(), size.getHeight());
    Pump(600);  // about 15 ticks
    EXPECT_TRUE(plugin->takeEdits().empty()) << "opening the editor wrote parameters";
    for (Vst::ParamID id = 0; id < 120; ++id)
        EXPECT_EQ(c->getParamNormalized(id), before[id]) << id;
    // The same block that gave 0 before now has to report bins, so opening the editor must have
    // switched the analysis on.
    EXPECT_EQ(lastBinCount(), 480);

    // Band 4 (800 Hz) alone keeps 8 kHz out until the editor closes.
    FUnknownPtr<Vst::IConnectionPoint> processor(plugin->component());
    ASSERT_TRUE(processor);
    // owned() takes over the reference that the new object starts with, so the message is freed at
    // the end of the test.
    auto message = owned(new Vst::HostMessage);
    message->setMessageID("qelmar.audition");
    // Bands are counted from 0 here, so 3 means the fourth.
    message->getAttributes()->setInt("band", 3);
    // Sent straight to the processor, past the spy, as if the controller had asked for the
    // audition.
    ASSERT_EQ(processor->notify(message), kResultOk);
    std::vector<std::vector<float>> out;
    ASSERT_EQ(plugin->process32(Sine(4096, 8000, 0.5), out, 4096), kResultOk);
    // Unfiltered, this sine would measure about 0.354, so the limit shows that the audition
    // removes most of it.
    EXPECT_LT(TailRms(out[0]), 0.05);

    EXPECT_EQ(view->removed(), kResultOk);
    EXPECT_EQ(view->release(), 0u);
    // The same input once more, with the view gone. It has to pass nearly at full level, so
    // closing must have told the processor to end the audition.
    ASSERT_EQ(plugin->process32(Sine(4096, 8000, 0.5), out, 4096), kResultOk);
    EXPECT_GT(TailRms(out[0]), 0.3) << "the audition outlived the editor";
    EXPECT_EQ(lastBinCount(), 0);
    EXPECT_TRUE(plugin->takeEdits().empty());
    DestroyWindow(host);
}

}  // namespace eq_editor

}  // namespace
