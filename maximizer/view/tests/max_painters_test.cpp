/*
 * Checks the maximizer's painters by running them on a canvas that records its draw calls, then
 * finding those calls by text, position, size or colour. A test sets up a model or menu, paints it
 * once per case and compares the recorded calls with numbers written out here. Those numbers are
 * design units, so moving a control in the painters needs the same change in these tests. Some
 * checks also depend on the order of the calls, for example the track of a knob before its value
 * arc.
 */
#include "framework/dsp_math.h"
#include "framework/ui/recording_canvas.h"
#include "maximizer/view/max_painters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qelmar::maximizer {
namespace {

using cui::Color;
using cui::DrawCall;
using cui::RecordingCanvas;

const Color kGold{232, 196, 106, 255};
const Color kNearWhite{244, 246, 249, 255};
const Color kRed{217, 83, 79, 255};
const Color kGreen{75, 191, 122, 255};
const Color kLightGrey{141, 153, 168, 255};
const Color kMuted{70, 78, 90, 255};
const Color kButtonOff{20, 24, 31, 255};
const Color kInk{12, 14, 18, 255};
const Color kMenuGold{212, 175, 55, 255};
const Color kMenuGrey{140, 140, 146, 255};

// Alpha is compared too, so a translucent fill in the right hue does not pass.
bool Same(const Color& a, const Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// The position must match exactly, so a caller has to compute it as the painter does; FillsAt
// allows 1e-9 instead. The first match wins, and null means there is no such text.
const DrawCall* FindTextAt(const RecordingCanvas& c, double x, double y)
{
    for (const auto& d : c.calls)
        if (d.op == DrawCall::Text && d.x == x && d.y == y)
            return &d;
    return nullptr;
}

// The results point into c.calls, so the canvas must outlive them.
std::vector<const DrawCall*> FillsAt(const RecordingCanvas& c, double x, double y)
{
    std::vector<const DrawCall*> out;
    for (const auto& d : c.calls)
        if (d.op == DrawCall::FillRect && std::fabs(d.x - x) < 1e-9 && std::fabs(d.y - y) < 1e-9)
            out.push_back(&d);
    return out;
}

TEST(MaxPainterMappings, LevelsAnglesAndValueTexts)
{
    // -18 dB is half of the 36 dB span and lands halfway: (88 + 572) / 2 = 330 on the plot and
    // (116 + 576) / 2 = 346 on the columns. 3 and -60 lie outside the span and stay at its ends.
    struct {
        double db, plot, level;
    } levels[] = {{0, 88, 116}, {3, 88, 116}, {-18, 330, 346}, {-36, 572, 576}, {-60, 572, 576}};
    for (const auto& c : levels) {
        EXPECT_DOUBLE_EQ(MaxPlotY(c.db), c.plot) << c.db;
        EXPECT_DOUBLE_EQ(MaxLevelY(c.db), c.level) << c.db;
    }
    EXPECT_DOUBLE_EQ(MaxReductionY(0), 116);
    EXPECT_DOUBLE_EQ(MaxReductionY(18), 576);

    // The sweep runs from 0.75 pi to 2.25 pi. Release at 100 sits in the middle although its range
    // goes up to 1000, because the angle follows the normalized value, not the plain one. Gain 99
    // and ceiling -20 are out of range and rest on the end stops.
    struct {
        int id;
        double plain, angle;
    } angles[] = {{kMaxGain, 0, 0.75 * kPi},  {kMaxGain, 24, 2.25 * kPi},     {kMaxRelease, 100, 1.5 * kPi},
                  {kMaxGain, 99, 2.25 * kPi}, {kMaxCeiling, -20, 0.75 * kPi}, {kMaxWidth, 100, 1.5 * kPi}};
    for (const auto& c : angles)
        EXPECT_NEAR(MaxKnobAngle(c.id, c.plain), c.angle, 1e-12) << c.id << " " << c.plain;

    // The unit is chosen before rounding: 999.6 is still shown in milliseconds and rounds to 1000
    // ms, while 1000 becomes 1.00 s. Gain carries a plus sign even at zero.
    struct {
        int id;
        double v;
        const char* text;
    } texts[] = {{kMaxRelease, 1000, "1.00 s"}, {kMaxRelease, 999.6, "1000 ms"}, {kMaxRelease, 100, "100 ms"},
                 {kMaxGain, 0, "+0.0 dB"},      {kMaxGain, 12.34, "+12.3 dB"},   {kMaxCharacter, 25, "25 %"},
                 {kMaxWidth, 116, "116 %"},     {kMaxCeiling, -1, "-1.0 dB"},    {kMaxCeiling, -12, "-12.0 dB"}};
    for (const auto& c : texts)
        EXPECT_EQ(FormatMaxValue(c.id, c.v), c.text) << c.id << " " << c.v;
}

TEST(MaxPainterHeader, LogoOrFallbackMark)
{
    // The logo and the letter Q exclude each other, while both titles are expected in either case.
    for (bool logo : {false, true}) {
        MaxViewModel m;
        m.hasLogo = logo;
        RecordingCanvas c;
        PaintMaxMain(c, m);
        EXPECT_EQ(c.count(DrawCall::Logo), logo ? 1u : 0u);
        const DrawCall* q = c.findText("Q");
        EXPECT_EQ(q != nullptr, !logo);
        if (logo) {
            // The logo is expected as the second call, so a new draw placed ahead of it in the
            // painter breaks this index.
            const DrawCall& d = c.calls[1];
            ASSERT_EQ(d.op, DrawCall::Logo);
            EXPECT_EQ(d.x, 16);
            EXPECT_EQ(d.y, 8);
            EXPECT_EQ(d.w, 71);
            EXPECT_EQ(d.h, 31);
        } else {
            EXPECT_EQ(q->x, 16);
            EXPECT_EQ(q->y, 13);
            EXPECT_TRUE(q->bold);
            // the gold rounded slot: its middle band spans the full height
            auto band = FillsAt(c, 16, 14);
            // An ASSERT, because the next line reads band[0], which an empty result does not have.
            ASSERT_FALSE(band.empty());
            EXPECT_TRUE(Same(band[0]->color, kGold));
        }
        ASSERT_TRUE(c.findText("ماكسميزر"));
        ASSERT_TRUE(c.findText("Qelmar Maximizer"));
    }
}

TEST(MaxPainterHeader, ButtonsFollowBypassAndTruePeak)
{
    // The first row lights both buttons and the second darkens both, since the bypass button is
    // gold while bypass is off and the true-peak button is gold while true peak is on.
    struct {
        bool bypass, truePeak;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& k : cases) {
        MaxViewModel m;
        m.bypassOn = k.bypass;
        m.truePeakOn = k.truePeak;
        m.outputHistory = {-10, -8, -6};
        m.inputHistory = {-12, -10, -8};
        RecordingCanvas c;
        PaintMaxMain(c, m);

        const DrawCall* label = FindTextAt(c, 1072, 16);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text, k.bypass ? "مكتوم" : "تشغيل");
        EXPECT_EQ(label->bold, !k.bypass);
        EXPECT_TRUE(Same(label->color, k.bypass ? kLightGrey : kInk));
        auto bypassFill = FillsAt(c, 1072, 7);
        ASSERT_EQ(bypassFill.size(), 1u);
        EXPECT_TRUE(Same(bypassFill[0]->color, k.bypass ? kButtonOff : kGold));

        const DrawCall* tp = c.findText("الذروة الحقيقية");
        ASSERT_TRUE(tp);
        EXPECT_EQ(tp->bold, k.truePeak);
        auto tpFill = FillsAt(c, 730, 7);
        ASSERT_EQ(tpFill.size(), 1u);
        EXPECT_TRUE(Same(tpFill[0]->color, k.truePeak ? kGold : kButtonOff));

        // the output trace is the second history polyline (after the input one)
        std::vector<const DrawCall*> traces;
        // Three points, one per history value, and a last x of 810, the right edge of the plot,
        // tell the two traces from other polylines such as the 49-point knob rings.
        for (const auto& d : c.calls)
            if (d.op == DrawCall::Polyline && d.points.size() == 3 && d.points.back().x == 810)
                traces.push_back(&d);
        ASSERT_EQ(traces.size(), 2u);
        // The input trace is recognised by its alpha of 200 and the output trace by its width of
        // 1.8. With bypass on, the output trace turns from gold to muted grey.
        EXPECT_EQ(traces[0]->color.a, 200);
        EXPECT_DOUBLE_EQ(traces[1]->lineWidth, 1.8);
        EXPECT_TRUE(Same(traces[1]->color, k.bypass ? kMuted : kGold));
    }
}

TEST(MaxPainterHistory, PointsSpanThePlotAndClampTheLevel)
{
    RecordingCanvas none;
    // Fewer than two values make no line, so one value and an empty history both leave the canvas
    // untouched.
    PaintMaxHistory(none, {-6.f}, kGold, 1);
    PaintMaxHistory(none, {}, kGold, 1);
    EXPECT_TRUE(none.calls.empty());

    // 220 values make 219 steps of 740 / 219, about 3.38 units, from x 70 to 810. The last x must
    // be exactly 810, while the first may carry a rounding error.
    std::vector<float> full(220, -18.f);
    full[0] = 4.f;      // above 0 dB: top line
    full[219] = -50.f;  // below -36 dB: bottom line
    RecordingCanvas c;
    PaintMaxHistory(c, full, kGold, 1.8);
    ASSERT_EQ(c.calls.size(), 1u);
    const auto& p = c.calls[0].points;
    ASSERT_EQ(p.size(), 220u);
    EXPECT_NEAR(p[0].x, 70, 1e-9);
    EXPECT_EQ(p[0].y, 88);
    EXPECT_EQ(p[219].x, 810);
    EXPECT_EQ(p[219].y, 572);
    EXPECT_NEAR(p[218].x, 810 - 740.0 / 219, 1e-12);
    EXPECT_EQ(p[100].y, 330);

    // a short history ends at the right edge too
    RecordingCanvas s;
    // The step stays the same for a short history: two values take the last two places and are not
    // stretched over the plot.
    PaintMaxHistory(s, {-6.f, -6.f}, kGold, 1);
    EXPECT_NEAR(s.calls[0].points[0].x, 810 - 740.0 / 219, 1e-12);
}

TEST(MaxPainterMeters, ValueBoxColours)
{
    // The ceiling is -1 in each row. With true peak on, the output text is green up to the ceiling
    // plus 0.05, gold above that and red above 0 dB; with it off, the text stays near-white even
    // at 0.5. The input text turns gold above the ceiling but not at it. A reduction of 0.05 still
    // reads 0.0 in grey, while 0.06 reads -0.1 in red.
    struct {
        double outHold, inHold, grHold;
        bool truePeak;
        Color out, in;
        const char* grText;
        Color gr;
    } cases[] = {
        {-0.95, -3, 0.05, true, kGreen, kNearWhite, "0.0", kLightGrey},   // exactly ceiling + 0.05
        {-0.9, -0.5, 0.06, true, kGold, kGold, "-0.1", kRed},             // above it; input above the ceiling
        {0.5, -1, 3, true, kRed, kNearWhite, "-3.0", kRed},               // above 0 dB; input at the ceiling
        {0.5, -48, 0, false, kNearWhite, kNearWhite, "0.0", kLightGrey},  // no true peak
    };
    for (const auto& k : cases) {
        MaxViewModel m;
        m.values[kMaxCeiling] = -1;
        m.outputPeakHold = k.outHold;
        m.inputPeakHold = k.inHold;
        m.reductionMaxHold = k.grHold;
        m.truePeakOn = k.truePeak;
        RecordingCanvas c;
        PaintMaxMain(c, m);
        const DrawCall* in = FindTextAt(c, 844, 87);
        const DrawCall* gr = FindTextAt(c, 952, 87);
        const DrawCall* out = FindTextAt(c, 1060, 87);
        // The lookups return null when a text has moved, so this stops the test before the
        // pointers are used.
        ASSERT_TRUE(in && gr && out);
        EXPECT_TRUE(Same(out->color, k.out)) << k.outHold;
        EXPECT_TRUE(Same(in->color, k.in)) << k.inHold;
        EXPECT_EQ(gr->text, k.grText);
        EXPECT_TRUE(Same(gr->color, k.gr)) << k.grHold;
        EXPECT_TRUE(out->bold);
    }
}

TEST(MaxPainterMeters, ReductionBarHoldAndLevelBars)
{
    // The column is 460 high for 18 dB, so 6 dB fill a third, about 153.3, and 30 dB stop at the
    // full 460. A hold of 0.1 draws no marker, 0.2 draws one.
    struct {
        double gr, hold, barH;
        bool marker;
    } cases[] = {{0, 0.1, 0, false}, {6, 0.2, 460.0 / 3, true}, {30, 40, 460, true}};
    for (const auto& k : cases) {
        MaxViewModel m;
        m.values[kMaxGainReduction] = k.gr;
        m.reductionHold = k.hold;
        m.values[kMaxInputPeak] = -2;    // gold
        m.values[kMaxOutputPeak] = -40;  // below the column: empty dark-gold bar
        RecordingCanvas c;
        PaintMaxMain(c, m);
        auto bar = FillsAt(c, 978, 116);
        ASSERT_EQ(bar.size(), 1u);
        EXPECT_NEAR(bar[0]->h, k.barH, 1e-9);
        EXPECT_TRUE(Same(bar[0]->color, kRed));
        bool marker = false;
        for (const auto& d : c.calls)
            if (d.op == DrawCall::FillRect && d.x == 974 && d.w == 44 && d.h == 3) {
                marker = true;
                // A hold of 40 is drawn as 18, the bottom of the column. The marker starts 1 unit
                // above the level it shows.
                EXPECT_NEAR(d.y, MaxReductionY(std::min(k.hold, 18.0)) - 1, 1e-9);
                EXPECT_TRUE(Same(d.color, kNearWhite));
            }
        EXPECT_EQ(marker, k.marker) << k.hold;

        // Level bars grow upwards: -2 dB is 34 of the 36 dB above the bottom, about 434.4 units,
        // so the top of the bar is near y 141.6.
        const double inH = 460 * 34.0 / 36;
        auto inBar = FillsAt(c, 870, 576 - inH);
        ASSERT_EQ(inBar.size(), 1u);
        EXPECT_TRUE(Same(inBar[0]->color, kGold));
        // A level below the column still records a fill, with height 0 at the bottom, so its
        // colour can be checked.
        auto outBar = FillsAt(c, 1086, 576);
        ASSERT_EQ(outBar.size(), 1u);
        EXPECT_EQ(outBar[0]->h, 0);
        EXPECT_TRUE(Same(outBar[0]->color, Color{138, 114, 36, 255}));
    }
}

TEST(MaxPainterPlot, CeilingLineAndGrid)
{
    MaxViewModel m;
    m.values[kMaxCeiling] = -6;
    RecordingCanvas c;
    PaintMaxMain(c, m);
    // -6 dB is a sixth of the span: 88 + 484 / 6, about 168.7. Taking it from MaxPlotY lets the y
    // values below be compared exactly.
    const double yc = MaxPlotY(-6);
    int ceilingSegments = 0, zeroDashes = 0;
    for (const auto& d : c.calls) {
        if (d.op != DrawCall::Line)
            continue;
        // A Line call keeps its end point in w and h, so w - x is the length of a dash. Ceiling
        // and zero line are told apart by their widths, 1.3 and 1.2.
        if (d.y == yc && d.h == yc && d.w - d.x == 5 && d.lineWidth == 1.3)
            ++ceilingSegments;
        if (d.y == 88 && d.h == 88 && d.lineWidth == 1.2) {
            ++zeroDashes;
            // The last dash of the zero line may not run past the right edge of the plot.
            EXPECT_LE(d.w, 810);
        }
    }
    // 74 dashes of 5 units over the 740 of the plot make one every 10 units.
    EXPECT_EQ(ceilingSegments, 74);
    EXPECT_EQ(zeroDashes, 62);
    const DrawCall* label = c.findText("السقف");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->y, yc - 15);
    for (int d : {0, -6, -36})
        EXPECT_TRUE(FindTextAt(c, 30, MaxPlotY(d) - 7)) << d;
    // column ceiling marks at the level mapping
    int marks = 0;
    for (const auto& d : c.calls)
        if (d.op == DrawCall::Line && d.lineWidth == 1.5 && d.y == MaxLevelY(-6) && d.w - d.x == 52)
            ++marks;
    EXPECT_EQ(marks, 2);
}

TEST(MaxPainterKnob, RingPointerAndTexts)
{
    MaxViewModel m;
    // Full scale makes the value arc as long as the track, so the two can be compared point by
    // point.
    m.values[kMaxWidth] = 200;  // full scale
    RecordingCanvas c;
    PaintMaxKnob(c, m, kMaxWidth);
    // Width is id 2, so its column centre is 1156 - 566 = 590.
    const double cx = 1156 - 2.5 * 226.4;
    ASSERT_EQ(c.count(DrawCall::Polyline), 2u);
    const DrawCall* track = nullptr;
    const DrawCall* value = nullptr;
    for (const auto& d : c.calls)
        if (d.op == DrawCall::Polyline)
            (track ? value : track) = &d;
    // 49 points make 48 equal steps from 0.75 pi to 2.25 pi, so point 24 is at 1.5 pi, which
    // points up because y grows downwards.
    ASSERT_EQ(track->points.size(), 49u);
    EXPECT_NEAR(track->points[0].x, cx + 29 * std::cos(0.75 * kPi), 1e-9);
    EXPECT_NEAR(track->points[48].y, 628 + 29 * std::sin(2.25 * kPi), 1e-9);
    EXPECT_TRUE(Same(value->color, kGold));
    EXPECT_DOUBLE_EQ(value->lineWidth, 3.5);
    EXPECT_NEAR(value->points[48].x, track->points[48].x, 1e-9);
    EXPECT_NEAR(value->points[24].x, cx, 1e-9);  // half way: straight up
    EXPECT_NEAR(value->points[24].y, 628 - 29, 1e-9);

    const DrawCall& face = c.calls[0];
    EXPECT_EQ(face.op, DrawCall::FillCircle);
    EXPECT_NEAR(face.x, cx, 1e-9);
    for (const auto& d : c.calls)
        if (d.op == DrawCall::Line) {
            // The pointer lies along the knob's angle from radius 8 to radius 21. x is checked at
            // the inner end and h, the end point's y, at the outer one.
            EXPECT_NEAR(d.x, cx + 8 * std::cos(2.25 * kPi), 1e-9);
            EXPECT_NEAR(d.h, 628 + 21 * std::sin(2.25 * kPi), 1e-9);
        }
    const DrawCall* caption = c.findText("العرض");
    const DrawCall* text = c.findText("200 %");
    ASSERT_TRUE(caption && text);
    // A column is 113.2 wide on either side of its centre, so the caption starts 2 units inside
    // the left edge.
    EXPECT_NEAR(caption->x, cx - 111.2, 1e-9);
    EXPECT_EQ(text->y, 678);
    EXPECT_TRUE(text->bold);

    RecordingCanvas all;
    PaintMaxMain(all, m);
    // Captions are listed by parameter id, which runs from right to left on the panel: index 0 is
    // the rightmost knob.
    const char* const captions[5] = {"الكسب", "الطابع", "العرض", "السقف", "التحرير"};
    for (int r = 0; r < 5; ++r) {
        const DrawCall* t = FindTextAt(all, 1156 - (r + 0.5) * 226.4 - 111.2, 662);
        ASSERT_TRUE(t) << r;
        EXPECT_EQ(t->text, captions[r]);
    }
    // Gain 0 and release 100 are the model's defaults, which this test leaves alone.
    EXPECT_TRUE(all.findText("+0.0 dB"));
    EXPECT_TRUE(all.findText("100 ms"));
}

// Factory entries come before user entries, an order that the row and delete-mark expectations
// below count on.
PresetMenuState Menu(int factory, int user)
{
    PresetMenuState m;
    for (int i = 0; i < factory; ++i)
        m.entries.push_back({"F" + std::to_string(i), false, ""});
    for (int i = 0; i < user; ++i)
        m.entries.push_back({"U" + std::to_string(i), true, "u.json"});
    return m;
}

TEST(MaxPainterPresets, ClosedButtonShowsNameOrPlaceholder)
{
    for (const std::string name : {"", "نشيد"}) {
        PresetMenuState m = Menu(4, 0);
        m.currentName = name;
        RecordingCanvas c;
        PaintMaxPresetList(c, m);
        // The button's label starts 12 units right of and 5 below its corner at (560, 7).
        const DrawCall* t = FindTextAt(c, 572, 12);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->text, name.empty() ? "الإعدادات" : name);
        EXPECT_EQ(t->bold, !name.empty());
        EXPECT_TRUE(Same(t->color, name.empty() ? kMenuGrey : kMenuGold));
        // A single text shows that a closed list draws no rows although the menu holds four
        // entries.
        EXPECT_EQ(c.count(DrawCall::Text), 1u);
        EXPECT_EQ(c.count(DrawCall::Polyline), 1u);
        EXPECT_TRUE(Same(c.calls[1].color, Color{40, 49, 61, 255}));
    }
}

TEST(MaxPainterPresets, OpenListRows)
{
    // The last case has 20 entries scrolled by 6: after four factory entries, entry 6 is U2, and
    // 14 rows reach to U15, with the save row below them. While naming, the save row shows the
    // typed text, here empty, and an underscore.
    struct {
        int factory, user, scroll, hover;
        bool naming;
        std::vector<std::string> rows;
    } cases[] = {
        {0, 0, 0, -1, false, {"+ SAVE AS..."}},
        {0, 0, 0, 0, true, {"_"}},
        {4, 2, 0, 5, false, {"F0", "F1", "F2", "F3", "U0", "U1", "+ SAVE AS..."}},
        {4,
         16,
         6,
         20,
         false,
         {"U2", "U3", "U4", "U5", "U6", "U7", "U8", "U9", "U10", "U11", "U12", "U13", "U14", "U15", "+ SAVE AS..."}},
    };
    for (const auto& k : cases) {
        PresetMenuState m = Menu(k.factory, k.user);
        m.open = true;
        m.scroll = k.scroll;
        m.hoverRow = k.hover;
        m.naming = k.naming;
        RecordingCanvas c;
        PaintMaxPresetList(c, m);
        const int count = k.factory + k.user;
        // At most 14 entries are in view and the save row adds one: 6 entries give 7 * 32 = 224,
        // 20 entries give 15 * 32 = 480.
        const double h = 32.0 * (std::min(count, 14) + 1);
        auto box = FillsAt(c, 560, 45);
        ASSERT_EQ(box.size(), 1u);
        EXPECT_EQ(box[0]->h, h);
        std::vector<std::string> rows;
        // The y limit leaves out the button's own label, which has the same x but sits at y 12.
        for (const auto& d : c.calls)
            if (d.op == DrawCall::Text && d.x == 572 && d.y > 45)
                rows.push_back(d.text);
        EXPECT_EQ(rows, k.rows);
        // hover highlight colour: the save row reddish, an entry row brownish
        auto hl = std::vector<const DrawCall*>();
        for (const auto& d : c.calls)
            if (d.op == DrawCall::FillRect && d.x == 561)
                hl.push_back(&d);
        if (k.hover < 0) {
            EXPECT_TRUE(hl.empty());
        } else {
            ASSERT_EQ(hl.size(), 1u);
            EXPECT_TRUE(Same(hl[0]->color, k.hover == count ? Color{70, 30, 24, 255} : Color{40, 36, 24, 255}));
            // hoverRow is an entry index, not a place on screen, so the scroll is taken off: entry
            // 20 at scroll 6 is drawn at 46 + 32 * 14 = 494.
            EXPECT_EQ(hl[0]->y, 46 + 32.0 * (k.hover - k.scroll));
        }
        int marks = 0;
        for (const auto& d : c.calls)
            if (d.op == DrawCall::Text && d.text == "x")
                ++marks;
        // Only user rows in view carry a mark. Four factory entries at scroll 0 leave 10 places,
        // more than the two user entries need; at scroll 6 no factory row is left in view, so 14
        // of the 16 user entries are marked.
        EXPECT_EQ(marks, std::min(k.user, 14 - std::max(0, k.factory - k.scroll)));
    }
}

TEST(MaxPainterPresets, EntryStyles)
{
    PresetMenuState m = Menu(1, 1);
    m.open = true;
    m.naming = true;
    m.typedName = "Night";
    RecordingCanvas c;
    PaintMaxPresetList(c, m);
    const DrawCall* f = c.findText("F0");
    const DrawCall* u = c.findText("U0");
    const DrawCall* typed = c.findText("Night_");
    ASSERT_TRUE(f && u && typed);
    EXPECT_TRUE(f->bold);
    EXPECT_FALSE(u->bold);
    EXPECT_TRUE(Same(f->color, Color{236, 230, 208, 255}));
    EXPECT_TRUE(Same(u->color, Color{150, 190, 160, 255}));
    EXPECT_EQ(f->w, 206);
    EXPECT_TRUE(Same(typed->color, kMenuGold));
    // Two entries put the save row at 45 + 64 = 109, and its text starts 4 below that.
    EXPECT_EQ(typed->y, 45 + 64 + 4);
    const DrawCall* x = c.findText("x");
    ASSERT_TRUE(x);
    // The one mark is on the second row, that of the user entry, which starts at 45 + 32.
    EXPECT_EQ(x->y, 45 + 32 + 3);
}

}  // namespace
}  // namespace qelmar::maximizer
