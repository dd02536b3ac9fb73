// Painters against their geometry, colours and edge cases, through a recording canvas.
#include "compressor/view/comp_painters.h"

#include "compressor/comp_engine.h"
#include "framework/dsp_math.h"
#include "framework/ui/recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qelmar::compressor {
namespace {

using cui::DrawCall;
using cui::RecordingCanvas;

// Exact match of all four channels. Alpha defaults to opaque, so a translucent fill of the same
// RGB does not match unless its alpha is passed.
bool Same(const cui::Color& c, int r, int g, int b, int a = 255)
{
    return c.r == r && c.g == g && c.b == b && c.a == a;
}

// Picks curves by their number of points, which is how these tests tell them apart: 201 for the
// transfer curve, 123 for the filter plot, 57 for a knob arc. The pointers refer to calls held by
// the recording, so rc must outlive the result.
std::vector<const DrawCall*> Polylines(const RecordingCanvas& rc, size_t points)
{
    std::vector<const DrawCall*> out;
    for (const DrawCall* d : rc.callsOf(DrawCall::Polyline))
        if (d->points.size() == points)
            out.push_back(d);
    return out;
}

// Fill rectangles of one colour.
std::vector<const DrawCall*> Fills(const RecordingCanvas& rc, int r, int g, int b, int a = 255)
{
    std::vector<const DrawCall*> out;
    for (const DrawCall* d : rc.callsOf(DrawCall::FillRect))
        if (Same(d->color, r, g, b, a))
            out.push_back(d);
    return out;
}

// Records one full paint of the editor; each call starts with an empty canvas, so counts never
// carry over from an earlier paint.
RecordingCanvas PaintMain(const CompViewModel& m)
{
    RecordingCanvas rc;
    PaintCompMain(rc, m);
    return rc;
}

// The transfer panel maps 60 dB onto 806 units across and 300 units down, which is 5 units per dB
// vertically. Louder levels have smaller y values because y grows downwards.
TEST(CompPainters, MappingsHitTheirAnchors)
{
    EXPECT_DOUBLE_EQ(CompTransferX(-60), 76);
    EXPECT_DOUBLE_EQ(CompTransferX(0), 882);
    EXPECT_DOUBLE_EQ(CompTransferY(-60), 378);
    EXPECT_DOUBLE_EQ(CompTransferY(0), 78);
    EXPECT_DOUBLE_EQ(CompFilterX(10), 826);
    // The frequency axis is logarithmic, 308 units for 10 Hz to 2 kHz. 20 Hz lies at log10(2) /
    // log10(200) = 0.1308 of the width, so 826 + 40.29 = 866.29.
    EXPECT_NEAR(CompFilterX(2000), 1134, 1e-9);
    EXPECT_NEAR(CompFilterX(20), 866.29, 0.01);  // above the "20" label (858.29 + 8)
    EXPECT_DOUBLE_EQ(CompFilterY(0), 608);
    // -36 dB is the bottom of the plot, 34 units below 0 dB; the next check shows that lower
    // levels are held there.
    EXPECT_DOUBLE_EQ(CompFilterY(-36), 642);
    EXPECT_DOUBLE_EQ(CompFilterY(-80), 642);
}

TEST(CompPainters, BackgroundFirstAndLogoOnlyWhenDecoded)
{
    CompViewModel m;
    RecordingCanvas rc = PaintMain(m);
    ASSERT_FALSE(rc.calls.empty());
    // The background fills all of the 1180 x 700 design area, so it has to be the first call;
    // drawn later it would cover what came before.
    const DrawCall& first = rc.calls.front();
    EXPECT_EQ(first.op, DrawCall::FillRect);
    EXPECT_EQ(first.w, 1180);
    EXPECT_EQ(first.h, 700);
    EXPECT_TRUE(Same(first.color, 9, 11, 14));
    EXPECT_EQ(rc.count(DrawCall::Logo), 0u);

    // The same model is painted again with just this flag changed, so the added logo call can come
    // from nothing else.
    m.hasLogo = true;
    rc = PaintMain(m);
    ASSERT_EQ(rc.count(DrawCall::Logo), 1u);
    for (const DrawCall& d : rc.calls)
        if (d.op == DrawCall::Logo) {
            EXPECT_EQ(d.x, 16);
            EXPECT_EQ(d.y, 8);
            EXPECT_EQ(d.w, 26);
            EXPECT_EQ(d.h, 28);
        }
    EXPECT_NE(rc.findText("ضاغط"), nullptr);
    EXPECT_NE(rc.findText("v1.1.1"), nullptr);
}

// Checks that the bypass flag alone changes the button's word, weight and colour and mutes both
// plotted curves.
TEST(CompPainters, BypassTurnsButtonAndCurvesMuted)
{
    struct Case {
        bool bypass;
        const char* word;
        bool bold;
        cui::Color text, curve;
    } cases[] = {
        {false, "تشغيل", true, {12, 14, 18, 255}, {232, 196, 106, 255}},
        {true, "مكتوم", false, {141, 153, 168, 255}, {70, 78, 90, 255}},
    };
    for (const Case& c : cases) {
        CompViewModel m;
        m.bypass = c.bypass;
        const RecordingCanvas rc = PaintMain(m);
        const DrawCall* t = rc.findText(c.word);
        ASSERT_NE(t, nullptr) << c.word;
        EXPECT_EQ(t->bold, c.bold);
        EXPECT_TRUE(Same(t->color, c.text.r, c.text.g, c.text.b));
        // 1076 is the left edge of kCompBypassRect, which ties the drawn word to the area that
        // CompHitTest tests.
        EXPECT_EQ(t->x, 1076);
        EXPECT_EQ(t->size, 10.5);
        const auto curve = Polylines(rc, 201);
        ASSERT_EQ(curve.size(), 1u);
        EXPECT_EQ(curve[0]->lineWidth, 2.6);
        EXPECT_TRUE(Same(curve[0]->color, c.curve.r, c.curve.g, c.curve.b));
        const auto filter = Polylines(rc, 123);
        ASSERT_EQ(filter.size(), 1u);
        EXPECT_TRUE(Same(filter[0]->color, c.curve.r, c.curve.g, c.curve.b));
    }
}

// Compares the drawn curve point by point with CompStaticCurveDb from the engine, so the picture
// cannot drift from the processing without failing here. The cases vary threshold, ratio, knee and
// make-up, including a ratio of 1 and a knee of 0.
TEST(CompPainters, TransferCurveFollowsTheStaticCurvePlusMakeup)
{
    struct Case {
        double threshold, ratio, knee, makeup;
    } cases[] = {{-18, 4, 6, 0}, {-30, 1, 0, 6}, {-40, 100, 24, 12}, {0, 2, 10, 0}};
    for (const Case& c : cases) {
        CompViewModel m;
        m.values[kCompThreshold] = c.threshold;
        m.values[kCompRatio] = c.ratio;
        m.values[kCompKnee] = c.knee;
        m.values[kCompMakeup] = c.makeup;
        const RecordingCanvas rc = PaintMain(m);
        const auto curve = Polylines(rc, 201);
        ASSERT_EQ(curve.size(), 1u);
        for (size_t i = 0; i < 201; ++i) {
            // 201 points at 0.3 dB steps cover -60 to 0 dB: point 0 is -60, point 100 is -30 and
            // point 200 is 0.
            const double in = -60 + 0.3 * static_cast<double>(i);
            double out = CompStaticCurveDb(in, c.threshold, c.knee, c.ratio) + c.makeup;
            // Make-up can lift the curve above the panel, so the expected output is held to -60..0
            // dB as the drawing must be.
            out = std::min(0.0, std::max(-60.0, out));
            ASSERT_NEAR(curve[0]->points[i].x, CompTransferX(in), 1e-9);
            ASSERT_NEAR(curve[0]->points[i].y, CompTransferY(out), 1e-9) << c.threshold << " " << i;
        }
        // Ratio 1 leaves the level unchanged, so only the 6 dB make-up shows: -60 dB in gives -54
        // dB out, and 0 dB in would give +6 but is held at 0, which is y = 78.
        if (c.ratio == 1) {
            // the diagonal shifted up by the make-up, held at 0 dB
            EXPECT_NEAR(curve[0]->points[0].y, CompTransferY(-54), 1e-9);
            EXPECT_NEAR(curve[0]->points[200].y, 78, 1e-9);
        }
    }
}

// The zone spans half the knee on either side of the threshold: -18 with a knee of 6 gives -21 to
// -15 dB. With -60 and 24 the left side would be -72 dB and is cut at x = 76; with -6 and 24 the
// right side would be +6 dB and is cut at x = 882. Knees of 0.2 and 0 draw nothing.
TEST(CompPainters, KneeZoneEdges)
{
    struct Case {
        double threshold, knee;
        bool drawn;
        double left, right;
    } cases[] = {
        {-18, 6, true, CompTransferX(-21), CompTransferX(-15)},
        {-60, 24, true, 76, CompTransferX(-48)},
        {-6, 24, true, CompTransferX(-18), 882},
        {-18, 0.2, false, 0, 0},
        {-18, 0, false, 0, 0},
    };
    for (const Case& c : cases) {
        CompViewModel m;
        m.values[kCompThreshold] = c.threshold;
        m.values[kCompKnee] = c.knee;
        const RecordingCanvas rc = PaintMain(m);
        // Alpha 26 separates the zone's translucent fill from opaque drawing in the same gold.
        const auto zone = Fills(rc, 232, 196, 106, 26);
        ASSERT_EQ(zone.size(), c.drawn ? 1u : 0u) << c.threshold << " " << c.knee;
        if (!c.drawn)
            continue;
        EXPECT_NEAR(zone[0]->x, c.left, 1e-9);
        EXPECT_NEAR(zone[0]->x + zone[0]->w, c.right, 1e-9);
        // The zone is as tall as the panel, from 0 dB at y = 78 down to -60 dB at y = 378.
        EXPECT_EQ(zone[0]->y, 78);
        EXPECT_EQ(zone[0]->h, 300);
    }
}

// The dot appears when meters have arrived and the input peak is above -59 dB; the case at exactly
// -59 draws none. A peak of +3 dB is drawn at the 0 dB edge.
TEST(CompPainters, OperatingPointNeedsMetersAndSignal)
{
    struct Case {
        bool haveMeters;
        float inputPeak;
        bool drawn;
    } cases[] = {{false, -10, false}, {true, -59, false}, {true, -70, false}, {true, -10, true}, {true, 3, true}};
    for (const Case& c : cases) {
        CompViewModel m;
        m.haveMeters = c.haveMeters;
        m.meterCopy.inputPeakDb = c.inputPeak;
        const RecordingCanvas rc = PaintMain(m);
        const DrawCall* dot = nullptr;
        for (const DrawCall& d : rc.calls)
            if (d.op == DrawCall::FillCircle && d.w == 5 && Same(d.color, 242, 212, 137))
                dot = &d;
        ASSERT_EQ(dot != nullptr, c.drawn) << c.inputPeak;
        if (!c.drawn)
            continue;
        const double xin = std::min<double>(c.inputPeak, 0);
        // -18, 6 and 4 are threshold, knee and ratio. The model is left at its defaults here, so a
        // change of those table defaults must be matched in this line.
        const double yout = std::min(0.0, std::max(-60.0, CompStaticCurveDb(xin, -18, 6, 4)));
        EXPECT_NEAR(dot->x, CompTransferX(xin), 1e-9);
        EXPECT_NEAR(dot->y, CompTransferY(yout), 1e-9);
        // dashes 3.5 long every 7 units down to 378
        int dashes = 0;
        // A recorded line keeps its end point in w and h, so d.h is the lower y of the dash and
        // d.h - d.y its length.
        for (const DrawCall& d : rc.calls)
            if (d.op == DrawCall::Line && Same(d.color, 242, 212, 137, 110)) {
                ++dashes;
                EXPECT_LE(d.h, 378);
                EXPECT_NEAR(d.h - d.y, std::min(3.5, 378 - d.y), 1e-9);
            }
        // The dashed line runs the whole panel height whatever the level is: starts at 78, 85 and
        // so on to 372 make 43, as the next one at 379 would lie below 378.
        EXPECT_EQ(dashes, 43);
    }
}

// Before the first meter block the footer must show -120.0 dB in grey for its three levels, even
// though the model's block already holds another number.
TEST(CompPainters, FooterWithoutMetersReadsSilenceInGrey)
{
    CompViewModel m;
    m.meterCopy.inputPeakDb = -3;  // not yet received: ignored
    const RecordingCanvas rc = PaintMain(m);
    int values = 0;
    for (const DrawCall& d : rc.calls)
        if (d.op == DrawCall::Text && d.text == "-120.0 dB" && d.y == 660) {
            ++values;
            EXPECT_TRUE(Same(d.color, 111, 124, 140));
        }
    EXPECT_EQ(values, 3);

    m.haveMeters = true;
    // -1.24 is rounded to one decimal and appears twice: with its unit in the footer, and without
    // it as a separate readout at x = 978.
    m.meterCopy.outputPeakDb = -1.24f;
    const RecordingCanvas withMeters = PaintMain(m);
    const DrawCall* out = withMeters.findText("-1.2 dB");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->x, 490);
    EXPECT_TRUE(Same(out->color, 244, 246, 249));
    const DrawCall* readout = withMeters.findText("-1.2");
    ASSERT_NE(readout, nullptr);
    EXPECT_EQ(readout->x, 978);
}

// Checks the readout's rounding and colour, and that the history is drawn with its newest value at
// the right edge.
TEST(CompPainters, GainReductionReadoutAndHistory)
{
    CompViewModel m;
    m.values[kCompGainReduction] = 6.24;
    for (int i = 0; i < 220; ++i)
        m.grHistory.push_back(i % 2 ? 30.0f : 0.0f);  // 30 is held at 24 dB
    const RecordingCanvas rc = PaintMain(m);
    const DrawCall* readout = rc.findText("6.2 dB");
    ASSERT_NE(readout, nullptr);
    EXPECT_TRUE(Same(readout->color, 232, 96, 88));

    const auto bars = Fills(rc, 217, 83, 79, 34);
    // Values alternate between 0 and 30, and a zero draws no bar, so 220 values give 110 bars.
    ASSERT_EQ(bars.size(), 110u);
    // 220 values leave 219 gaps across the 806 units of the panel, about 3.68 units each.
    const double sp = 806.0 / 219.0;
    // Bars are centred on their value. The newest, index 219, is centred on 882 and so starts half
    // a step to the left; the extra unit of width makes neighbouring bars overlap.
    EXPECT_NEAR(bars.back()->x, 882 - sp / 2, 1e-9);
    EXPECT_NEAR(bars.back()->w, sp + 1, 1e-9);
    // 165 units stand for 24 dB, the height at which the value of 30 is held.
    EXPECT_NEAR(bars.back()->h, 165, 1e-9);
    // Index 0 is a zero without a bar, so the first bar belongs to index 1, which is 218 steps
    // left of the newest value.
    EXPECT_NEAR(bars.front()->x + sp / 2, 882 - 218 * sp, 1e-9);
    int joins = 0;
    for (const DrawCall& d : rc.calls)
        if (d.op == DrawCall::Polyline && Same(d.color, 228, 96, 88)) {
            ++joins;
            ASSERT_EQ(d.points.size(), 2u);
        }
    // The outline is drawn as separate two-point pieces, one between each pair of neighbours,
    // hence one fewer than the values.
    EXPECT_EQ(joins, 219);

    // one value draws no history; a readout of 0.05 or less is grey
    m.grHistory.assign(1, 10.0f);
    // 0.04 prints as 0.0 dB, so the readout takes the grey of no reduction instead of red.
    m.values[kCompGainReduction] = 0.04;
    const RecordingCanvas one = PaintMain(m);
    EXPECT_TRUE(Fills(one, 217, 83, 79, 34).empty());
    ASSERT_NE(one.findText("0.0 dB"), nullptr);
    EXPECT_TRUE(Same(one.findText("0.0 dB")->color, 141, 153, 168));
}

// The bar shows -48 to 0 dB on 300 units, 6.25 units per dB: -24 dB fills 150 and -47.9 dB fills
// 0.625. A level of +1 dB fills the bar and lights the clip mark. NaN draws neither fill nor
// marks, and a hold of -47 dB is still too low to get a mark.
TEST(CompPainters, LevelMeterFillHoldAndClip)
{
    struct Case {
        double level, hold;
        double filled;  // height of the level fill
        bool holdMark, clip;
    } cases[] = {
        {1, -120, 300, false, true}, {-48, -120, 0, false, false},      {-60, -120, 0, false, false},
        {-24, -6, 150, true, false}, {-47.9, -47, 0.625, false, false}, {NAN, NAN, 0, false, false},
    };
    for (const Case& c : cases) {
        RecordingCanvas rc;
        PaintCompLevelMeter(rc, 984, 78, 26, 300, c.level, c.hold, "دخل", "IN");
        double filled = 0;
        int red = 0, amber = 0, green = 0;
        for (const DrawCall& d : rc.calls) {
            if (d.op != DrawCall::FillRect)
                continue;
            // The level fill consists of thin slices in three colours, so its height is the sum
            // over the slices of these colours.
            const bool r = Same(d.color, 226, 74, 66), a = Same(d.color, 232, 190, 70), g = Same(d.color, 74, 190, 118);
            if (r || a || g) {
                filled += d.h;
                // No slice may be taller than 2 units; a full bar of 300 units is therefore at
                // least 150 slices.
                EXPECT_LE(d.h, 2);
                EXPECT_GE(d.y, 78 - 1e-9);
                red += r, amber += a, green += g;
            }
        }
        EXPECT_NEAR(filled, c.filled, 1e-9) << c.level;
        EXPECT_EQ(Fills(rc, 245, 222, 152).size(), c.holdMark ? 1u : 0u) << c.level;
        EXPECT_EQ(Fills(rc, 255, 60, 52).size(), c.clip ? 1u : 0u) << c.level;
        // 3 dB is 18.75 units, or 9 whole slices of 2; the next 9 dB is 56.25 units, or 28; the
        // remaining 113 bring the total to 150.
        if (c.level == 1) {  // full bar: 3 dB red, 9 dB amber, the rest green
            EXPECT_EQ(red, 9);
            EXPECT_EQ(amber, 28);
            EXPECT_EQ(green, 113);
        }
        if (c.holdMark) {
            const auto mark = Fills(rc, 245, 222, 152);
            // A hold of -6 dB is 42 dB above the bottom, so 262.5 units up; the mark starts one
            // unit higher, at y = 114.5.
            EXPECT_NEAR(mark[0]->y, 78 + 300 - 300 * 42.0 / 48 - 1, 1e-9);
        }
        const DrawCall* caption = rc.findText("IN");
        ASSERT_NE(caption, nullptr);
        EXPECT_EQ(caption->x, 982);
        EXPECT_EQ(caption->y, 78 + 300 + 20);
    }
    // a hold above 0 dB stays on the bar
    RecordingCanvas rc;
    // Held at 0 dB the mark starts at 100 - 1 = 99. Unclamped, 6 dB would put it 37.5 units above
    // the bar.
    PaintCompLevelMeter(rc, 0, 100, 26, 300, -120, 6, "", "");
    ASSERT_EQ(Fills(rc, 245, 222, 152).size(), 1u);
    EXPECT_EQ(Fills(rc, 245, 222, 152)[0]->y, 99);
}

// A corner of 5 Hz is below the 20 Hz minimum, so label, marker and curve must all use 20 Hz. From
// the 1500 Hz case on, the label changes to kHz.
TEST(CompPainters, FilterPlotMarkerAndLabel)
{
    struct Case {
        double hz;
        const char* label;
    } cases[] = {{20, "20 Hz"}, {90, "90 Hz"}, {500, "500 Hz"}, {1500, "1.5 kHz"}, {5, "20 Hz"}};
    for (const Case& c : cases) {
        CompViewModel m;
        m.values[kCompScHpf] = c.hz;
        const RecordingCanvas rc = PaintMain(m);
        const double fc = std::max(c.hz, 20.0);
        const DrawCall* label = nullptr;
        for (const DrawCall& d : rc.calls) {
            // The label is found by its position instead of its text, so a wrong text fails the
            // comparison below with a readable message.
            if (d.op == DrawCall::Text && d.x == 828 && d.y == 633)
                label = &d;
        }
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, c.label);
        EXPECT_TRUE(label->bold);
        const DrawCall* dot = nullptr;
        for (const DrawCall& d : rc.calls)
            if (d.op == DrawCall::FillCircle && d.w == 4.5)
                dot = &d;
        ASSERT_NE(dot, nullptr);
        EXPECT_NEAR(dot->x, CompFilterX(fc), 1e-9);
        // The marker stays at -3 dB whatever the corner is: 608 + 3 * 34 / 36 = 610.83.
        EXPECT_NEAR(dot->y, 610.8333333333334, 1e-9);
        const auto curve = Polylines(rc, 123);
        ASSERT_EQ(curve.size(), 1u);
        const auto& p = curve[0]->points;
        EXPECT_NEAR(p[0].x, 826, 1e-9);
        // Points 0 to 120 are the response itself; the last two lie on the plot's right and left
        // edges and run along the bottom to close the shape.
        EXPECT_NEAR(p[120].x, 1134, 1e-9);
        EXPECT_EQ(p[121].x, 1134);
        EXPECT_EQ(p[121].y, 642);
        EXPECT_EQ(p[122].x, 826);
        // the -3 dB point of the high-pass lies at the corner
        const double f = std::pow(10.0, 1.0 + 60 * 2.3010299956639813 / 120.0);
        // f / hypot(f, fc) is the gain of a first-order high-pass; at f = fc it is 0.707, about -3
        // dB.
        EXPECT_NEAR(p[60].y, CompFilterY(std::min(0.0, 20 * std::log10(f / std::hypot(f, fc)))), 1e-9);
        for (const auto& q : p)
            EXPECT_GE(q.y, 608 - 1e-9);
    }
}

// Fixes the choice of unit and decimals for each kind of value. A ratio shows two decimals at 4,
// one at 12.5 and inf from the 99.5 case up. Times drop their decimals at 10 ms and change to
// seconds at 2500 ms. Make-up carries a plus sign even at zero, while the knee has none.
TEST(CompPainters, ValueTexts)
{
    struct Case {
        int32_t id;
        double plain;
        const char* text;
    } cases[] = {
        {kCompRatio, 100, "inf : 1"},      {kCompRatio, 99.5, "inf : 1"},
        {kCompRatio, 12.5, "12.5 : 1"},    {kCompRatio, 4, "4.00 : 1"},
        {kCompRelease, 2500, "2.50 s"},    {kCompAttack, 5, "5.00 ms"},
        {kCompAttack, 10, "10 ms"},        {kCompRelease, 120, "120 ms"},
        {kCompMakeup, 3, "+3.0 dB"},       {kCompMakeup, 0, "+0.0 dB"},
        {kCompThreshold, -18, "-18.0 dB"}, {kCompKnee, 6, "6.0 dB"},
        {kCompMix, 100, "100 %"},          {kCompScHpf, 90, "90 Hz"},
        {kCompStereoLink, 50, "50 %"},     {kCompGainReduction, 12.5, "12.5 dB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCompValue(c.id, c.plain), c.text) << c.id << " " << c.plain;
}

// The scale has 21 ticks for 20 equal steps. A threshold of -18 is (-18 + 60) / 60 = 0.7 of the
// range, so ticks 0 to 14 are gold, 15 in all; the minimum still lights one tick and the maximum
// all 21.
TEST(CompPainters, KnobScaleArcsAndPointer)
{
    struct Case {
        double threshold;
        int goldTicks;
    } cases[] = {{-60, 1}, {-18, 15}, {0, 21}};
    for (const Case& c : cases) {
        CompViewModel m;
        m.values[kCompThreshold] = c.threshold;
        RecordingCanvas rc;
        PaintCompKnob(rc, m, kCompThreshold, 1065, 486, 31, 190, true, true);
        int gold = 0, ticks = 0;
        for (const DrawCall& d : rc.calls)
            if (d.op == DrawCall::Line && (d.lineWidth == 1.6 || d.lineWidth == 1.0)) {
                ++ticks;
                gold += Same(d.color, 138, 114, 36);
            }
        EXPECT_EQ(ticks, 21);
        EXPECT_EQ(gold, c.goldTicks) << c.threshold;
        const auto arcs = Polylines(rc, 57);
        ASSERT_EQ(arcs.size(), 2u);
        // The sweep starts at 3π/4 and covers 3π/2. For n = 0.7 the end angle is 135 + 189 = 324
        // degrees.
        const double n = (c.threshold + 60) / 60, end = 3 * kPi / 4 + n * 3 * kPi / 2;
        // arcs[0] is the full track up to 9π/4 and arcs[1], drawn over it, ends at the value.
        // Their radius is r + 6 = 37, while the pointer below ends at r - 4 = 27.
        EXPECT_NEAR(arcs[1]->points.back().x, 1065 + 37 * std::cos(end), 1e-9);
        EXPECT_NEAR(arcs[1]->points.back().y, 486 + 37 * std::sin(end), 1e-9);
        EXPECT_NEAR(arcs[0]->points.back().y, 486 + 37 * std::sin(9 * kPi / 4), 1e-9);
        const DrawCall* pointer = nullptr;
        for (const DrawCall& d : rc.calls)
            if (d.op == DrawCall::Line && d.lineWidth == 2.5)
                pointer = &d;
        ASSERT_NE(pointer, nullptr);
        EXPECT_NEAR(pointer->w, 1065 + 27 * std::cos(end), 1e-9);
        EXPECT_NEAR(pointer->h, 486 + 27 * std::sin(end), 1e-9);
        const DrawCall* caption = rc.findText("العتبة");
        ASSERT_NE(caption, nullptr);
        // The caption box starts half a cell left of the centre less 2 units: 190 / 2 - 2 = 93.
        EXPECT_EQ(caption->x, 1065 - 93);
        EXPECT_EQ(caption->y, 486 + 31 + 16);
        EXPECT_NE(rc.findText(FormatCompValue(kCompThreshold, c.threshold)), nullptr);
    }
    // the logarithmic ratio row: 10 sits half way
    CompViewModel m;
    m.values[kCompRatio] = 10;
    RecordingCanvas rc;
    PaintCompKnob(rc, m, kCompRatio, 0, 0, 15, 60, false, false);
    // With captions switched off the knob must draw no text at all, the value included.
    EXPECT_EQ(rc.count(DrawCall::Text), 0u);
    int gold = 0;
    for (const DrawCall& d : rc.calls)
        gold += d.op == DrawCall::Line && Same(d.color, 138, 114, 36);
    // Half of 20 steps is 10, plus the tick at the start.
    EXPECT_EQ(gold, 11);
}

TEST(CompPainters, KnobCellsAndCaptions)
{
    CompViewModel m;
    const RecordingCanvas rc = PaintMain(m);
    struct Case {
        const char* arabic;
        const char* english;
        double x;
    } cells[] = {{"الركبة", "KNEE", 40}, {"فلتر جانبي", "SC HPF", 210}, {"الربط", "LINK", 380}};
    for (const auto& c : cells) {
        const DrawCall* a = rc.findText(c.arabic);
        ASSERT_NE(a, nullptr) << c.english;
        // The texts stand 52 units right of the cell's left edge, leaving room for the knob.
        EXPECT_EQ(a->x, c.x + 52);
        EXPECT_EQ(a->y, 598);
        EXPECT_EQ(rc.findText(c.english)->y, 611);
    }
    // Ids above 9 fall back to the mix captions, which these two switch parameters show.
    EXPECT_STREQ(CompEnglishCaption(kCompBypass), "MIX");
    EXPECT_STREQ(CompArabicCaption(kCompExtSidechain), "المزج");
    // the six big knobs right to left in id order 0, 1, 2, 3, 5, 6
    const char* order[] = {"THRESHOLD", "RATIO", "ATTACK", "RELEASE", "MAKEUP"};
    // Starts beyond the 1180-unit width, so the first caption passes; after that each caption must
    // lie to the left of the one before.
    double lastX = 2000;
    for (const char* e : order) {
        const DrawCall* d = rc.findText(e);
        ASSERT_NE(d, nullptr) << e;
        EXPECT_LT(d->x, lastX);
        lastX = d->x;
    }
}

// Only the word of the current state may be drawn, so the other one is searched for and must be
// absent.
TEST(CompPainters, SidechainSwitchStates)
{
    for (bool ext : {false, true}) {
        CompViewModel m;
        m.extSidechain = ext;
        const RecordingCanvas rc = PaintMain(m);
        const DrawCall* word = rc.findText(ext ? "خارجي" : "داخلي");
        ASSERT_NE(word, nullptr);
        // 10 units right of the switch, whose right edge is 545 + 180 = 725.
        EXPECT_EQ(word->x, 735);
        EXPECT_TRUE(ext ? Same(word->color, 232, 196, 106) : Same(word->color, 244, 246, 249));
        EXPECT_EQ(rc.findText(ext ? "داخلي" : "خارجي"), nullptr);
        const DrawCall* sc = rc.findText("SIDE CHAIN");
        ASSERT_NE(sc, nullptr);
        EXPECT_TRUE(ext ? Same(sc->color, 30, 34, 40) : Same(sc->color, 104, 116, 132));
    }
}

// Builds entries named p0, p1 and so on, factory ones first. The later entries are flagged as user
// presets and carry a non-empty third field.
PresetMenuState Menu(int factory, int user)
{
    PresetMenuState menu;
    for (int i = 0; i < factory + user; ++i)
        menu.entries.push_back(PresetEntry{"p" + std::to_string(i), i >= factory, i >= factory ? "f" : ""});
    return menu;
}

TEST(CompPainters, PresetButtonClosedAndNamed)
{
    PresetMenuState menu = Menu(4, 0);
    RecordingCanvas rc;
    PaintCompPresetList(rc, menu);
    const DrawCall* placeholder = rc.findText("الإعدادات");
    ASSERT_NE(placeholder, nullptr);
    EXPECT_FALSE(placeholder->bold);
    // One text and one polyline are all a closed button may draw, so a list painted by mistake
    // changes these counts.
    EXPECT_EQ(rc.count(DrawCall::Text), 1u);  // nothing of the list
    EXPECT_EQ(rc.count(DrawCall::Polyline), 1u);
    for (const DrawCall& d : rc.calls) {
        if (d.op == DrawCall::StrokeRect) {
            EXPECT_TRUE(Same(d.color, 40, 49, 61));
        }
    }

    // With a current name the button shows it bold and gold in place of the plain placeholder.
    menu.currentName = "قرآن";
    menu.open = true;
    RecordingCanvas open;
    PaintCompPresetList(open, menu);
    const DrawCall* name = open.findText("قرآن");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->bold);
    EXPECT_TRUE(Same(name->color, 212, 175, 55));
}

// With 20 entries the list shows 15 rows of 32 units, 480 high. At scroll 0 they hold entries 0 to
// 14 and the new-preset row is out of sight; at scroll 6, the largest for 20 entries, they hold 6
// to 19 and that row. Four entries give 5 rows, 160 high.
TEST(CompPainters, PresetListRowsScrollHoverAndNaming)
{
    struct Case {
        int user;
        int32_t scroll;
        int32_t hover;
        bool naming;
        int first, last;  // entries shown
        bool newRow;
        double height;
    } cases[] = {
        {16, 0, 3, false, 0, 14, false, 480},
        {16, 6, 20, false, 6, 19, true, 480},
        {0, 0, 4, true, 0, 3, true, 160},
    };
    for (const Case& c : cases) {
        PresetMenuState menu = Menu(4, c.user);
        menu.open = true;
        menu.scroll = c.scroll;
        // hoverRow is an entry index, not a screen row: 20 at scroll 6 is the new-preset row,
        // drawn in row 14.
        menu.hoverRow = c.hover;
        menu.naming = c.naming;
        menu.typedName = "Voice";
        RecordingCanvas rc;
        PaintCompPresetList(rc, menu);
        const auto panel = Fills(rc, 16, 16, 18, 250);
        ASSERT_EQ(panel.size(), 1u);
        EXPECT_EQ(panel[0]->h, c.height);
        for (int i = 0; i < static_cast<int>(menu.entries.size()); ++i) {
            const DrawCall* d = rc.findText("p" + std::to_string(i));
            ASSERT_EQ(d != nullptr, i >= c.first && i <= c.last) << i;
            if (!d)
                continue;
            // Entry 6 at scroll 6 lies in the first row, so its text is at y = 48.
            EXPECT_EQ(d->y, 44 + 32 * (i - c.scroll) + 4);
            EXPECT_EQ(d->bold, i < 4);
            EXPECT_TRUE(i < 4 ? Same(d->color, 236, 230, 208) : Same(d->color, 150, 190, 160));
        }
        int marks = 0;
        for (const DrawCall& d : rc.calls)
            marks += d.op == DrawCall::Text && d.text == "x" && d.x == 968;
        // Delete marks belong to user entries, which start at index 4. The three cases expect 14 -
        // 4 + 1 = 11, 19 - 6 + 1 = 14 and 3 - 4 + 1 = 0.
        EXPECT_EQ(marks, std::max(0, c.last - std::max(c.first, 4) + 1));
        // While a name is being typed, the row shows the text so far followed by an underscore in
        // place of its usual label.
        const DrawCall* save = rc.findText(c.naming ? "Voice_" : "+ SAVE AS...");
        EXPECT_EQ(save != nullptr, c.newRow);
        const bool hoverNew = c.hover == static_cast<int>(menu.entries.size());
        // The new-preset row has its own hover colour, so the expected fill depends on which row
        // is hovered.
        const auto hover = Fills(rc, hoverNew ? 70 : 40, hoverNew ? 30 : 36, 24);
        ASSERT_EQ(hover.size(), 1u);
        EXPECT_EQ(hover[0]->y, 44 + 32 * (c.hover - c.scroll) + 1);
    }
}

}  // namespace
}  // namespace qelmar::compressor
