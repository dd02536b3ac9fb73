/*
 * Checks the painters by running them on a canvas that records its calls and then searching those
 * calls by operation, size, colour or text. Each test sets plain values in a model, paints one
 * part of the editor and compares coordinates with the scale functions or with worked numbers.
 * Shapes are told apart by traits such as their number of points or their width, so a painter that
 * draws a shape with another point count changes what these searches find.
 */
#include "framework/dsp_math.h"
#include "framework/ui/recording_canvas.h"
#include "reverb/view/rev_painters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qelmar::reverb {
namespace {

using cui::DrawCall;
using cui::RecordingCanvas;

// Colour of a lit room mark and of the learn label while learning is on.
constexpr cui::Color kGold{232, 196, 106, 255};

bool Same(const cui::Color& a, const cui::Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// A negative width leaves line width out of the comparison, so calls are counted by operation
// alone.
int Count(const RecordingCanvas& c, DrawCall::Op op, double width = -1)
{
    int n = 0;
    for (const auto& call : c.calls)
        if (call.op == op && (width < 0 || std::fabs(call.lineWidth - width) < 1e-9))
            ++n;
    return n;
}

// The point count serves as the shape's identity: 947 is one point per unit of x from 90 to 1036,
// and 45 is a knob arc. The pointers refer into the canvas's calls, so the canvas must outlive
// them and record nothing more while they are in use.
std::vector<const DrawCall*> Polylines(const RecordingCanvas& c, size_t points)
{
    std::vector<const DrawCall*> out;
    for (const auto& call : c.calls)
        if (call.op == DrawCall::Polyline && call.points.size() == points)
            out.push_back(&call);
    return out;
}

// Takes a plain value such as 6000 Hz, not a normalized one, and stores it without a range check.
void SetPlain(RevViewModel& s, int id, double v)
{
    s.values[id] = v;
}

// Covers both ends of each scale, values beyond them and some midpoints. Frequency is logarithmic:
// the geometric mean of 20 and 20000 Hz, about 632 Hz, lands at x 563, halfway from 90 to 1036.
// Canvas y grows downward, so larger values have smaller y: an analyzer level of 0.5 gives 436,
// midway between 630 and 242.
TEST(RevPainterScales, EndsAndClamping)
{
    struct {
        double got, want;
    } cases[] = {
        {RevFreqX(20), 90},
        {RevFreqX(20000), 1036},
        {RevFreqX(5), 90},
        {RevFreqX(1e6), 1036},
        {RevFreqX(std::sqrt(20.0 * 20000)), 563},
        {RevDecayY(12), 630},
        {RevDecayY(200), 242},
        {RevDecayY(1), 630},
        {RevDecayY(500), 242},
        {RevGainY(0, false), 436},
        {RevGainY(24, false), 242},
        {RevGainY(-30, false), 630},
        {RevGainY(15, true), 242},
        {RevGainY(-15, true), 630},
        {RevAnalyzerY(0.5), 436},
        {RevAnalyzerY(2), 242},
        {RevAnalyzerY(-1), 630},
        {RevKnobPosition(kRevRt60, 0.2), 0},
        {RevKnobPosition(kRevRt60, 12), 1},
        {RevKnobPosition(kRevSpace, 50), 0.5},
        {RevKnobPosition(kRevSpace, 150), 1},
    };
    for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        EXPECT_NEAR(cases[i].got, cases[i].want, 1e-9) << i;
}

// Precision depends on the unit: none for ms, percent and Hz, one decimal for metres, two for
// seconds. 24.4 and 49.6 show rounding to the nearest whole number, down to 24 and up to 50.
TEST(RevPainterValues, FormatRevValue)
{
    struct {
        int id;
        double v;
        const char* text;
    } cases[] = {
        {kRevPredelay, 24.4, "24 ms"}, {kRevGateHold, 200, "200 ms"}, {kRevSpace, 49.6, "50 %"},
        {kRevMix, 30, "30 %"},         {kRevRt60, 2.5, "2.50 s"},     {kRevDamping, 6000, "6000 Hz"},
        {kRevModDepth, 0.3, "0.30"},   {kRevSize, 18, "18.0 m"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatRevValue(c.id, c.v), c.text) << c.id;
}

TEST(RevPainterControls, DecayTimeAndRoomMarks)
{
    RevViewModel s;
    SetPlain(s, kRevDecayRate, 150);
    SetPlain(s, kRevRt60, 2.0);
    SetPlain(s, kRevRoomModel, 4);
    SetPlain(s, kRevStyle, 0);
    EXPECT_NEAR(RevShownDecaySeconds(s), 3.0, 1e-12);
    RecordingCanvas c;
    PaintRevDecayKnob(c, s);
    EXPECT_TRUE(c.findText("3.00 s"));
    EXPECT_TRUE(c.findText("150%"));
    SetPlain(s, kRevStyle, 2);
    EXPECT_NEAR(RevShownDecaySeconds(s), 2.55, 1e-12);
    SetPlain(s, kRevStyle, 1);
    EXPECT_NEAR(RevShownDecaySeconds(s), 3.45, 1e-12);

    // room model 9 lights mark 1 (180 degrees: left of the SPACE knob)
    SetPlain(s, kRevRoomModel, 9);
    RecordingCanvas m;
    PaintRevDecayKnob(m, s);
    int gold = 0;
    for (const auto& call : m.calls) {
        // Width 7 together with the gold colour picks out lit marks.
        if (call.op == DrawCall::FillRect && call.w == 7 && Same(call.color, kGold)) {
            ++gold;
            // A mark is centred 88 from the knob's centre and its rectangle starts half a width
            // earlier, so the corner is at x 498.5, y 118.5.
            EXPECT_NEAR(call.x, 590 - 88 - 3.5, 1e-9);
            EXPECT_NEAR(call.y, 122 - 3.5, 1e-9);
        }
    }
    EXPECT_EQ(gold, 1);
}

// The track arc is drawn at any value, the value arc only above the minimum, so a pre-delay of 0
// leaves one 45-point polyline and 100 gives two.
TEST(RevPainterControls, KnobAtMinimumHasNoValueArc)
{
    RevViewModel s;
    for (double pre : {0.0, 100.0}) {
        SetPlain(s, kRevPredelay, pre);
        RecordingCanvas c;
        PaintRevKnob(c, s, 0);
        const auto arcs = Polylines(c, 45);
        ASSERT_EQ(arcs.size(), pre > 0 ? 2u : 1u) << pre;
        EXPECT_NEAR(arcs[0]->points.front().x, 70 + 31 * std::cos(135 * kPi / 180), 1e-9);
        const DrawCall* pointer = nullptr;
        for (const auto& call : c.calls)
            if (call.op == DrawCall::Line)
                pointer = &call;
        ASSERT_TRUE(pointer);
        // The pointer starts at 135 degrees, lower left because y grows downward, and sweeps 270
        // over the range of 200 ms. At 100 ms the angle is 270 degrees, so the pointer ends
        // straight up at (70, 106).
        const double t = (135 + 270 * pre / 200) * kPi / 180;
        // For a Line call the recorder keeps the end point in w and h.
        EXPECT_NEAR(pointer->w, 70 + 22 * std::cos(t), 1e-9);
        EXPECT_NEAR(pointer->h, 128 + 22 * std::sin(t), 1e-9);
        EXPECT_TRUE(c.findText(pre > 0 ? "100 ms" : "0 ms"));
        EXPECT_TRUE(c.findText("PRE-DELAY"));
    }
}

// Bold type marks the active state: the running label is bold and the muted one is not, and a
// loaded preset's name is bold while the placeholder shown without a name is plain grey.
TEST(RevPainterMain, LogoBypassAndPresetLabel)
{
    RevViewModel s;
    for (bool logo : {false, true}) {
        s.hasLogo = logo;
        RecordingCanvas c;
        PaintRevMain(c, s);
        EXPECT_EQ(Count(c, DrawCall::Logo), logo ? 1 : 0);
        EXPECT_TRUE(c.findText("ريفيرب"));
    }
    RecordingCanvas running;
    PaintRevMain(running, s);
    const DrawCall* on = running.findText("تشغيل");
    ASSERT_TRUE(on);
    EXPECT_TRUE(on->bold);
    EXPECT_FALSE(running.findText("مكتوم"));
    const DrawCall* placeholder = running.findText("الإعدادات");
    ASSERT_TRUE(placeholder);
    EXPECT_FALSE(placeholder->bold);
    EXPECT_TRUE(Same(placeholder->color, {140, 140, 146, 255}));

    s.bypassOn = true;
    s.presetMenu.currentName = "نشيد";
    RecordingCanvas bypassed;
    PaintRevMain(bypassed, s);
    const DrawCall* muted = bypassed.findText("مكتوم");
    ASSERT_TRUE(muted);
    EXPECT_FALSE(muted->bold);
    const DrawCall* name = bypassed.findText("نشيد");
    ASSERT_TRUE(name);
    EXPECT_TRUE(name->bold);
    EXPECT_TRUE(Same(name->color, {212, 175, 55, 255}));
}

// The cases fit a window of 15 rows over the entries plus one save row. Three entries give 4 rows.
// Twenty entries give 21, so at scroll 0 the save row is out of sight, and at scroll 6, which is
// 21 minus 15, it is the last row shown.
TEST(RevPainterPresets, OpenListRowsAndScroll)
{
    struct {
        int entries, scroll;
        bool naming;
        size_t rowTexts;
        bool saveRow;
    } cases[] = {
        {3, 0, false, 4, true},
        {3, 0, true, 4, true},
        {20, 0, false, 15, false},
        {20, 6, false, 15, true},
    };
    for (const auto& k : cases) {
        PresetMenuState m;
        for (int i = 0; i < k.entries; ++i)
            m.entries.push_back({"p" + std::to_string(i), i >= 4, i >= 4 ? "f" : ""});
        m.open = true;
        m.scroll = k.scroll;
        m.naming = k.naming;
        m.typedName = "Hall";
        RecordingCanvas c;
        PaintRevPresetList(c, m);
        size_t rows = 0;
        for (const auto& call : c.calls)
            if (call.op == DrawCall::Text && call.x == 482 && call.y > 41)
                ++rows;
        EXPECT_EQ(rows, k.rowTexts) << k.entries << " " << k.scroll;
        // The save row shows either its prompt or, while naming, the typed text followed by an
        // underscore, so both forms count as the row being present.
        const bool save = c.findText("+ SAVE AS...") || c.findText("Hall_");
        EXPECT_EQ(save, k.saveRow) << k.entries << " " << k.scroll;
        if (k.saveRow) {
            EXPECT_EQ(c.findText("Hall_") != nullptr, k.naming);
        }
        // The first visible entry is the one whose index equals the scroll offset.
        EXPECT_TRUE(c.findText("p" + std::to_string(k.scroll)));
    }
}

// With the bands off the decay curve is flat at 100 %. Each echo line is 0.58 times the one
// before: 58, 33.64 and 19.5112 % for k = 1 to 3, while k = 4 would be 11.3 % and is held at the
// floor.
TEST(RevPainterGraph, FlatDecayCurveAndEchoLinesWithBandsOff)
{
    RevViewModel s;
    SetPlain(s, kRevViewMode, 1);
    RecordingCanvas c;
    PaintRevEqPanels(c, s);
    const auto curves = Polylines(c, 947);
    ASSERT_EQ(curves.size(), 7u);  // six echo lines, then the curve
    // k = 6, 5, 4 lie on the 12 % floor
    const double want[6] = {RevDecayY(12),      RevDecayY(12),    RevDecayY(12),
                            RevDecayY(19.5112), RevDecayY(33.64), RevDecayY(58)};
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(curves[static_cast<size_t>(i)]->points[400].y, want[i], 1e-3) << i;
        // Lines are painted from k = 6 to k = 1 with rising alpha, 30 up to 80, so the latest echo
        // is the faintest.
        EXPECT_EQ(curves[static_cast<size_t>(i)]->color.a, 30 + 10 * i);
    }
    EXPECT_NEAR(curves[6]->points.front().y, RevDecayY(100), 1e-9);
    EXPECT_NEAR(curves[6]->points.back().y, RevDecayY(100), 1e-9);
    EXPECT_DOUBLE_EQ(curves[6]->points.back().x, 1036);
    EXPECT_DOUBLE_EQ(curves[6]->lineWidth, 2.2);
    // no fill under the curve: no 1-wide rectangles
    for (const auto& call : c.calls)
        EXPECT_FALSE(call.op == DrawCall::FillRect && call.w == 1);
    // The 631-point polyline and the circles belong to this view mode; the analyzer test expects
    // none of either.
    EXPECT_EQ(Polylines(c, 631).size(), 1u);
    EXPECT_EQ(Count(c, DrawCall::FillCircle), 12);
}

TEST(RevPainterGraph, DecayBandGainAndNotchLift)
{
    RevViewModel s;
    const int b = kRevDecayEqFirst;
    SetPlain(s, b + kRevBandOn, 1);
    SetPlain(s, b + kRevBandType, 0);
    SetPlain(s, b + kRevBandFreq, 1000);
    SetPlain(s, b + kRevBandGain, 100);
    SetPlain(s, b + kRevBandQ, 1);
    EXPECT_NEAR(RevBandMagnitudeDb(s, true, 0, 1000), 12, 1e-6);  // 12.5 clamped to 12
    SetPlain(s, b + kRevBandOn, 0);
    EXPECT_EQ(RevBandMagnitudeDb(s, true, 0, 1000), 0);

    // A notch adds its dip but no lift: far from it the curve stays at 100 %, at it the curve drops.
    SetPlain(s, b + kRevBandOn, 1);
    SetPlain(s, b + kRevBandType, 3);
    SetPlain(s, kRevViewMode, 1);
    RecordingCanvas c;
    PaintRevEqPanels(c, s);
    const auto curves = Polylines(c, 947);
    ASSERT_EQ(curves.size(), 7u);
    EXPECT_NEAR(curves[6]->points.front().y, RevDecayY(100), 0.5);
    // Curve points are one unit of x apart starting at 90, so the index is x minus 90: 1000 Hz
    // lies near x 625.7 and gives index 536.
    const int at1k = static_cast<int>(std::lround(RevFreqX(1000) - 90));
    // A greater y is lower on the graph, so this says the notch pulls the curve below 50 %.
    EXPECT_GT(curves[6]->points[static_cast<size_t>(at1k)].y, RevDecayY(50));
    // a peak of +100 % lifts the whole curve down by its own design gain
    SetPlain(s, b + kRevBandType, 0);
    // A separate canvas leaves c's calls, which curves points into, as they are.
    RecordingCanvas p;
    PaintRevEqPanels(p, s);
    const auto peak = Polylines(p, 947);
    EXPECT_NEAR(peak[6]->points[static_cast<size_t>(at1k)].y, RevDecayY(100), 0.5);
    // Every 6 dB is a factor of two, so 12 dB below the peak is 100 / 4 = 25 %. The peak itself
    // stays at 100 %.
    EXPECT_NEAR(peak[6]->points.front().y, RevDecayY(100 * std::pow(2.0, -12.0 / 6)), 0.5);
    // Rectangles 1 wide are the fill under the curve, which appears here because the curve is no
    // longer flat.
    bool filled = false;
    for (const auto& call : p.calls)
        filled = filled || (call.op == DrawCall::FillRect && call.w == 1);
    EXPECT_TRUE(filled);
}

// A decay band is switched on to show that this view still draws no curve for it, while the six
// echo lines remain.
TEST(RevPainterGraph, AnalyzerViewDrawsNoCurvesAndSkipsQuietBands)
{
    RevViewModel s;
    SetPlain(s, kRevViewMode, 0);
    SetPlain(s, kRevDecayEqFirst + kRevBandOn, 1);
    SetPlain(s, kRevDecayEqFirst + kRevBandGain, 50);
    SetPlain(s, kRevSpectrumFirst + 10, 0.5);
    SetPlain(s, kRevSpectrumFirst + 11, 0.002);
    RecordingCanvas c;
    PaintRevEqPanels(c, s);
    EXPECT_EQ(Polylines(c, 947).size(), 6u);  // echo lines only
    EXPECT_EQ(Polylines(c, 631).size(), 0u);
    EXPECT_EQ(Count(c, DrawCall::FillCircle), 0);
    int bands = 0;
    // Alpha 30 with red 200 identifies a spectrum bar. Only the 0.5 level gets one; its height is
    // 630 - 436 = 194. The 0.002 level is too quiet for a bar.
    for (const auto& call : c.calls)
        if (call.op == DrawCall::FillRect && call.color.a == 30 && call.color.r == 200) {
            ++bands;
            EXPECT_NEAR(call.h, 194, 1e-9);
        }
    EXPECT_EQ(bands, 1);
    const auto outline = Polylines(c, 130);
    ASSERT_EQ(outline.size(), 1u);
    // The outline still follows the quiet band. Point 12 stands for band 11, since one point comes
    // before the first band.
    EXPECT_NEAR(outline[0]->points[12].y, RevAnalyzerY(0.002), 1e-9);
}

// The labels sit at the full range, half of it and zero. For the 15 dB range half is 7.5, which is
// cut toward zero to +7 and -7. The 30 dB button is bold only while that range is on.
TEST(RevPainterGraph, GainLabelsFollowTheRange)
{
    for (bool r30 : {false, true}) {
        RevViewModel s;
        SetPlain(s, kRevRange30Db, r30 ? 1 : 0);
        RecordingCanvas c;
        PaintRevEqPanels(c, s);
        const char* const want24[] = {"+24", "+12", "+0", "-12", "-24"};
        const char* const want15[] = {"+15", "+7", "+0", "-7", "-15"};
        for (int i = 0; i < 5; ++i) {
            const DrawCall* t = c.findText(r30 ? want15[i] : want24[i]);
            ASSERT_TRUE(t) << i;
            EXPECT_DOUBLE_EQ(t->x, 1042);
        }
        const DrawCall* button = c.findText("30 dB");
        ASSERT_TRUE(button);
        EXPECT_EQ(button->bold, r30);
    }
}

// The 24 segments cover 60 dB at 2.5 dB each: -30 dB lights 12, and -59 dB reaches only 0.4 of a
// segment and lights none. At 0 dB all are lit, 19 green, 3 amber and 2 red. NaN must light
// nothing.
TEST(RevPainterGraph, TailMeterSegments)
{
    const cui::Color red{226, 74, 66, 255}, amber{232, 190, 70, 255}, green{74, 190, 118, 255};
    struct {
        double db;
        int red, amber, green;
    } cases[] = {{-120, 0, 0, 0}, {-59, 0, 0, 0}, {0, 2, 3, 19}, {-30, 0, 0, 12}, {std::nan(""), 0, 0, 0}};
    for (const auto& k : cases) {
        RevViewModel s;
        SetPlain(s, kRevTail, k.db);
        RecordingCanvas c;
        PaintRevEqPanels(c, s);
        int r = 0, a = 0, g = 0, all = 0;
        for (const auto& call : c.calls) {
            if (call.op != DrawCall::FillRect || call.x != 1118)
                continue;
            ++all;
            r += Same(call.color, red);
            a += Same(call.color, amber);
            g += Same(call.color, green);
        }
        // Unlit segments are drawn too, so the total is 24 at any level.
        EXPECT_EQ(all, 24);
        EXPECT_EQ(r, k.red) << k.db;
        EXPECT_EQ(a, k.amber) << k.db;
        EXPECT_EQ(g, k.green) << k.db;
    }
}

// View mode 1 makes the second tab bold, the same tab whose press sets 1 in the view logic.
TEST(RevPainterBottom, TabsLevelsAndLearn)
{
    RevViewModel s;
    SetPlain(s, kRevViewMode, 1);
    SetPlain(s, kRevInputLevel, -14.25);
    SetPlain(s, kRevMidiLearn, 1);
    RecordingCanvas c;
    PaintRevBottomBar(c, s);
    EXPECT_FALSE(c.findText("محلل")->bold);
    EXPECT_TRUE(c.findText("ريفيرب وبعدي")->bold);
    EXPECT_TRUE(Same(c.findText("تعلّم")->color, kGold));
    // -14.25 is exactly halfway between two one-decimal values, so either rounding is accepted.
    EXPECT_TRUE(c.findText("-14.2 dB") || c.findText("-14.3 dB"));
}

// A closed menu must record no call at all, since it is painted over the rest of the panel.
TEST(RevPainterMenu, ItemsHoverAndClosed)
{
    RevViewModel s;
    RecordingCanvas closed;
    PaintRevSettingsMenu(closed, s);
    EXPECT_TRUE(closed.calls.empty());
    s.menuOpen = true;
    s.menuHover = 3;
    RecordingCanvas c;
    PaintRevSettingsMenu(c, s);
    for (const char* t : {"COPY SETTINGS", "PASTE SETTINGS", "A / B COMPARE", "RESET ALL", "SET AS DEFAULT"})
        EXPECT_TRUE(c.findText(t)) << t;
    int hover = 0;
    for (const auto& call : c.calls)
        if (call.op == DrawCall::FillRect && call.x == 682) {
            ++hover;
            // Item 3 has its text at 58 + 3 * 30 = 148 and its hover band starts 15 higher, at
            // 133. That equals the top RevMenuItemAt uses for item 3, 43 + 90, so the lit item is
            // the one a press would run.
            EXPECT_DOUBLE_EQ(call.y, 58 + 90 - 15);
        }
    EXPECT_EQ(hover, 1);
    EXPECT_DOUBLE_EQ(c.findText("RESET ALL")->y, 148);
}

}  // namespace
}  // namespace qelmar::reverb
