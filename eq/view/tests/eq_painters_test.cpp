/*
 * Checks the equalizer's painters by letting them draw into a RecordingCanvas and then examining
 * the recorded calls: their order, positions, colours and texts. A test fills an EqViewModel,
 * calls a single painter or the whole PaintEq, and picks out calls by kind, text or colour.
 * Expected places come partly from the layout functions, so drawing and hit testing are held to
 * the same geometry, and partly from fixed design coordinates. The plot spans x 36 to 1056 and y
 * 50 to 502, with 0 dB at y 276 and y growing downwards. Because calls are recorded in paint
 * order, several checks rely on an index or on the first or last call, and adding a shape to a
 * painter can shift them.
 */
#include "eq/view/eq_layout.h"
#include "eq/view/eq_painters.h"
#include "eq/view/eq_view_model.h"
#include "framework/ui/recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qelmar::eq {
namespace {

using cui::DrawCall;
using cui::RecordingCanvas;
using ui::Color;

// These repeat colours the painters draw with, so a palette change has to be made here too. In the
// header gold marks the active choice, caption grey a command that can be used and muted one that
// cannot.
const Color kGold{232, 196, 106, 255};
const Color kCaptionGrey{141, 153, 168, 255};
const Color kMuted{70, 78, 90, 255};

// Alpha counts as well, because some shapes share their red, green and blue and differ only in
// opacity, such as the sum curve's glow and band 1's curve.
bool Same(const Color& a, const Color& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

// Keeps paint order and holds pointers to the calls rather than copies, so use the result while
// the canvas is alive.
std::vector<const DrawCall*> PolylinesOf(const RecordingCanvas& c, const Color& col)
{
    std::vector<const DrawCall*> out;
    for (const auto* d : c.callsOf(DrawCall::Polyline))
        if (Same(d->color, col))
            out.push_back(d);
    return out;
}

// A model with a valid meter block and an input loud enough for the spectrum to be drawn. The
// levels fall from -30 dB at bin 0 to about -54 dB at bin 479, and peak, RMS and hold all differ
// so that a mixed-up readout shows.
EqViewModel Playing()
{
    EqViewModel m;
    m.metersValid = true;
    m.meters.inputPeakDb = -12;
    m.meters.outputPeakDb = -10;
    m.meters.outputRmsDb = -18;
    m.meters.outputPeakHoldDb = -6;
    m.meters.sampleRate = 48000;
    m.meters.binCount = 480;
    for (int i = 0; i < 480; ++i)
        m.meters.spectrumDb[i] = -30 - i / 20.0f;
    return m;
}

TEST(EqPainterFormats, FrequencyGainAndDynamicsTexts)
{
    // The unit is chosen from the raw value, before rounding: 999.6 stays in the plain form and
    // rounds to "1000", while 1000 itself switches to "1.00k".
    const struct {
        double hz;
        const char* text;
    } freqs[] = {{999.6, "1000"}, {1000, "1.00k"}, {1500, "1.50k"}, {20, "20"}, {20000, "20.00k"}};
    for (const auto& f : freqs)
        EXPECT_EQ(FormatFrequency(f.hz), f.text) << f.hz;
    EXPECT_EQ(EqFormatFreq(999.4), "999 Hz");
    EXPECT_EQ(EqFormatFreq(2500), "2.50 kHz");
    // A gain that rounds to zero carries no plus sign, and a type without gain, such as the notch,
    // shows "--" whatever value it stores.
    EXPECT_EQ(EqFormatGain(kEqBell, 0.04), "0.0 dB");
    EXPECT_EQ(EqFormatGain(kEqBell, -0.06), "-0.1 dB");
    EXPECT_EQ(EqFormatGain(kEqFlatTilt, 6), "+6.0 dB");
    EXPECT_EQ(EqFormatGain(kEqNotch, 6), "--");
    // Seconds start at exactly 1000 ms; 999.9 still reads in milliseconds.
    EXPECT_EQ(EqFormatAttack(1000), "1.00 s");
    EXPECT_EQ(EqFormatAttack(999.9), "999.9 ms");
    EXPECT_EQ(EqFormatRelease(120), "120 ms");
    EXPECT_EQ(EqFormatRelease(4000), "4.00 s");
    EXPECT_EQ(EqFormatThreshold(-30), "-30.0 dB");
    // Type numbers outside the known range still produce a name: 99 reads as the flat tilt and -3
    // as the Bell.
    EXPECT_STREQ(EqTypeArabicName(99), "فلات تيلت");
    EXPECT_STREQ(EqTypeEnglishName(-3), "Bell");
}

// Nine labels divide the range into quarters on each side of zero, so range 6 steps by 1.5. Range
// 0.2 falls back to 12, the same rule EqDisplayRange follows for the curve.
TEST(EqPainterGraph, GainLabelsFollowTheRange)
{
    const struct {
        double range;
        std::vector<std::string> labels;
    } cases[] = {
        {6, {"+6", "+4.5", "+3", "+1.5", "0", "-1.5", "-3", "-4.5", "-6"}},
        {12, {"+12", "+9", "+6", "+3", "0", "-3", "-6", "-9", "-12"}},
        {0.2, {"+12", "+9", "+6", "+3", "0", "-3", "-6", "-9", "-12"}},          // not above 0.5: 12
        {3, {"+3", "+2.2", "+1.5", "+0.8", "0", "-0.8", "-1.5", "-2.2", "-3"}},  // printf rounds halves to even
    };
    for (const auto& c : cases) {
        EqViewModel m;
        m.displayRangeDb = c.range;
        RecordingCanvas rc;
        PaintEqGraph(rc, m);
        std::vector<std::string> got;
        // Gain labels are the texts placed at x 0; the filter leaves the frequency labels out of
        // the comparison.
        for (const auto* d : rc.callsOf(DrawCall::Text))
            if (d->x == 0)
                got.push_back(d->text);
        EXPECT_EQ(got, c.labels) << c.range;
    }
    EqViewModel m;
    m.displayRangeDb = 12;
    RecordingCanvas rc;
    PaintEqGraph(rc, m);
    // 10 vertical and 9 horizontal lines; the 0 dB line at y 276 in its own colour
    const auto lines = rc.callsOf(DrawCall::Line);
    // The vertical lines come first, at indices 0 to 9, so index 14 is the fifth of the nine
    // horizontal ones: the middle, 0 dB.
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_DOUBLE_EQ(lines[14]->y, 276);
    EXPECT_TRUE(Same(lines[14]->color, Color{38, 46, 58, 255}));
    EXPECT_DOUBLE_EQ(lines[0]->x, 36);
    EXPECT_DOUBLE_EQ(lines[9]->x, 1056);
    // the +12 label is held inside the plot, the -12 one at 488
    const DrawCall* top = rc.findText("+12");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->y, 51);
    EXPECT_EQ(rc.findText("-12")->y, 488);
    // The 1k label starts 17 left of its line. By the same offset 20 would start at 19 and 20k at
    // 1039, but the end labels are held inward, at 34 and 1024.
    EXPECT_EQ(rc.findText("20")->x, 34);
    EXPECT_EQ(rc.findText("20k")->x, 1024);
    EXPECT_NEAR(rc.findText("1k")->x, EqGraphFreqToX(1000) - 17, 1e-9);
}

TEST(EqPainterGraph, BeforeTheFirstMeterBlock)
{
    // A fresh model has metersValid false, so the painters must not show the block's initial
    // values as if they were measured.
    EqViewModel m;
    RecordingCanvas rc;
    PaintEq(rc, m);
    EXPECT_NE(rc.findText("الطيف يظهر أثناء التشغيل"), nullptr);
    // Without a block the readouts keep only their captions; the values join the same text once
    // meters arrive, as in "PEAK -10.0" below.
    EXPECT_NE(rc.findText("PEAK"), nullptr);
    EXPECT_NE(rc.findText("RMS"), nullptr);
    EXPECT_TRUE(PolylinesOf(rc, Color{150, 164, 184, 175}).empty());  // no spectrum outline
    // A Line call stores its end point in w and h, so x 1131 with w 1162 is a line from 1131 to
    // 1162 and not one that is 1162 wide.
    for (const auto* d : rc.callsOf(DrawCall::Line))
        EXPECT_FALSE(d->x == 1131 && d->w == 1162) << "peak-hold line";

    // playing: no hint, a spectrum, the hold line and the readouts with values
    const EqViewModel p = Playing();
    RecordingCanvas pc;
    PaintEq(pc, p);
    EXPECT_EQ(pc.findText("الطيف يظهر أثناء التشغيل"), nullptr);
    EXPECT_EQ(PolylinesOf(pc, Color{150, 164, 184, 175}).size(), 1u);
    EXPECT_NE(pc.findText("PEAK -10.0"), nullptr);
    EXPECT_NE(pc.findText("RMS -18.0"), nullptr);
    bool hold = false;
    for (const auto* d : pc.callsOf(DrawCall::Line))
        hold = hold || (d->x == 1131 && d->w == 1162 && d->y == EqMeterY(-6));
    EXPECT_TRUE(hold);

    // a quiet input shows the hint and no spectrum
    EqViewModel quiet = Playing();
    // The block stays valid here and only the input peak drops, from -12 to -71 dB. The spectrum
    // levels are unchanged, which shows that the input peak decides between hint and spectrum.
    quiet.meters.inputPeakDb = -71;
    RecordingCanvas qc;
    PaintEq(qc, quiet);
    EXPECT_NE(qc.findText("الطيف يظهر أثناء التشغيل"), nullptr);
    EXPECT_TRUE(PolylinesOf(qc, Color{150, 164, 184, 175}).empty());
}

TEST(EqPainterSpectrum, ScaleFillAndOutline)
{
    EqViewModel m = Playing();
    // -100 dB lies below the scale, so each level lands on the bottom edge and the fill shrinks to
    // a single row.
    for (int i = 0; i < 480; ++i)
        m.meters.spectrumDb[i] = -100;
    RecordingCanvas rc;
    PaintEqSpectrum(rc, m);
    const auto fills = rc.callsOf(DrawCall::FillRect);
    ASSERT_EQ(fills.size(), 1u);  // only row 502
    EXPECT_EQ(fills[0]->y, 502);
    // A bin is drawn at the centre of its log-frequency slot: bin 0 of 480 sits at the exponent
    // 0.5 / 480 and not at 20 Hz itself.
    EXPECT_NEAR(fills[0]->x, EqGraphFreqToX(20 * std::pow(1000.0, 0.5 / 480)), 1e-9);
    EXPECT_EQ(fills[0]->color.a, 14 + 60);
    const auto outline = rc.callsOf(DrawCall::Polyline);
    ASSERT_EQ(outline.size(), 1u);
    // Two points per bin less one: 480 bins give 959, and the 100 bins below give 199.
    EXPECT_EQ(outline[0]->points.size(), 2u * 480 - 1);
    for (const auto& p : outline[0]->points)
        EXPECT_EQ(p.y, 502);

    // +3 dB and above reaches the top; NaN reads as the floor; fewer than two bins draw nothing
    EqViewModel loud = Playing();
    loud.meters.binCount = 100;
    for (int i = 0; i < 100; ++i)
        loud.meters.spectrumDb[i] = 6;
    // One NaN in the middle of a loud spectrum, so its neighbours at the top edge would expose a
    // NaN that spreads into the fill or the outline.
    loud.meters.spectrumDb[50] = std::nanf("");
    RecordingCanvas lc;
    PaintEqSpectrum(lc, loud);
    const auto lo = lc.callsOf(DrawCall::Polyline);
    ASSERT_EQ(lo.size(), 1u);
    EXPECT_EQ(lo[0]->points.size(), 199u);
    EXPECT_EQ(lo[0]->points.front().y, 50);
    EXPECT_EQ(lc.callsOf(DrawCall::FillRect).front()->y, 50);
    // Checks the widths too, since a NaN level could spoil a rectangle's extent as well as its
    // start.
    for (const auto* f : lc.callsOf(DrawCall::FillRect))
        EXPECT_TRUE(std::isfinite(f->x) && std::isfinite(f->w));
    // One bin leaves nothing to join, and even the fill is skipped.
    loud.meters.binCount = 1;
    RecordingCanvas none;
    PaintEqSpectrum(none, loud);
    EXPECT_TRUE(none.calls.empty());
}

TEST(EqPainterCurves, SumMatchesTheLayoutAndUsesTheModelsRate)
{
    EqViewModel m = Playing();
    // A peak, a cut and a shelf overlap here, and the band that is off must add nothing in either
    // calculation.
    m.bands[0] = BandSetting{true, kEqBell, 8000, 9, 1.2};
    m.bands[1] = BandSetting{true, kEqLowCut24, 80, 0, 0.707};
    m.bands[2] = BandSetting{true, kEqHighShelf, 12000, -4, 0.7};
    m.bands[3] = BandSetting{false, kEqBell, 300, 6, 1};
    m.outputDb = 1.5;
    // The three rates are whole numbers that a float holds exactly, so the trip through the float
    // field allows an exact comparison with the double.
    for (double rate : {48000.0, 96000.0, 44100.0}) {
        m.meters.sampleRate = static_cast<float>(rate);
        const EqBandDesigns d = DesignEqBands(m);
        EXPECT_EQ(d.rate, rate);
        // Exact equality on purpose: the painters' prepared designs and the layout's sum must
        // agree, or the drawn curve and the one that takes hits would drift apart.
        for (double hz : {20.0, 95.0, 1000.0, 7999.0, 15000.0, 19999.0})
            EXPECT_EQ(d.sumDb(hz), EqSumResponseDb(m, hz)) << rate << " " << hz;
    }
    // a rate of 8000 or less, or no meters, leaves the curves at 48000
    m.meters.sampleRate = 8000;
    EXPECT_EQ(EqCurveSampleRate(m), 48000);
    m.meters.sampleRate = 96000;
    m.metersValid = false;
    EXPECT_EQ(EqCurveSampleRate(m), 48000);

    // the curve near 20 kHz differs between 48 and 96 kHz: the painters read the model's rate
    auto lastPoint = [](const EqViewModel& model) {
        // The first call of a running sum curve is its wide glow line, which covers the whole
        // curve, so its last point is the right end.
        RecordingCanvas rc;
        PaintEqSumCurve(rc, model);
        return rc.calls.front().points.back().y;
    };
    // Both copies differ in the sample rate alone, so a different end point can come from nothing
    // else.
    EqViewModel a = m, b = m;
    a.metersValid = b.metersValid = true;
    a.meters.sampleRate = 48000;
    b.meters.sampleRate = 96000;
    EXPECT_NE(lastPoint(a), lastPoint(b));
}

TEST(EqPainterCurves, BandCurvesAndBypass)
{
    // Band 1 is an ordinary unselected curve; band 5 sits at 20 Hz and is selected, which tests
    // the left limit and the stronger alpha of 158 together.
    EqViewModel m;
    m.bands[0] = BandSetting{true, kEqBell, 1000, 6, 1};
    m.bands[4] = BandSetting{true, kEqBell, 20, 3, 1};
    m.selectedBand = 4;
    RecordingCanvas rc;
    PaintEqBandCurves(rc, m);
    const auto curves = rc.callsOf(DrawCall::Polyline);
    ASSERT_EQ(curves.size(), 2u);
    EXPECT_EQ(curves[0]->points.size(), 121u);
    EXPECT_EQ(curves[0]->color.a, 96);
    EXPECT_EQ(curves[1]->color.a, 158);
    EXPECT_NEAR(curves[0]->points.front().x, EqGraphFreqToX(1000) - 200, 1e-9);
    EXPECT_NEAR(curves[0]->points.back().x, EqGraphFreqToX(1000) + 200, 1e-9);
    EXPECT_EQ(curves[1]->points.front().x, 37);  // 48 - 200, held at 37
    // Starts at the bottom edge and looks for the smallest y, which is the highest point. A gain
    // of 6 dB in a range of 12 should reach 276 - 226 / 2 = 163.
    double peak = 502;
    for (const auto& p : curves[0]->points)
        peak = std::min(peak, p.y);
    EXPECT_NEAR(peak, EqGraphGainToY(6, 12), 0.5);

    // bypassed: one grey sum line on 0 dB, while the band curves stay
    m.bypass = true;
    RecordingCanvas bc;
    PaintEq(bc, m);
    const auto grey = PolylinesOf(bc, Color{110, 122, 138, 255});
    ASSERT_EQ(grey.size(), 1u);
    // The bypassed curve keeps its 321 points although they all lie on one level, which is why
    // both count and height are checked.
    EXPECT_EQ(grey[0]->points.size(), 321u);
    EXPECT_EQ(grey[0]->lineWidth, 2.2);
    for (const auto& p : grey[0]->points)
        EXPECT_EQ(p.y, 276);
    // Red, green and blue are the same in these two lookups; alpha 22 finds the glow and alpha 96
    // the band's own curve.
    EXPECT_TRUE(PolylinesOf(bc, Color{232, 196, 106, 22}).empty());
    EXPECT_EQ(PolylinesOf(bc, Color{232, 196, 106, 96}).size(), 1u);  // band 1's colour

    // running: two glow lines and 320 gradient segments from orange to pale gold
    m.bypass = false;
    RecordingCanvas sc;
    PaintEqSumCurve(sc, m);
    // The 321 curve points make 320 separately coloured segments, recorded after the two glow
    // lines; calls[2] is therefore the first segment, at the orange end.
    ASSERT_EQ(sc.calls.size(), 2u + 320u);
    EXPECT_EQ(sc.calls[0].lineWidth, 6.2);
    EXPECT_EQ(sc.calls[1].color.a, 58);
    EXPECT_TRUE(Same(sc.calls[2].color, Color{226, 126, 54, 255}));
    EXPECT_EQ(sc.calls.back().lineWidth, 2.6);
    EXPECT_EQ(sc.calls.back().color.r, 247);  // t = 319/320
}

TEST(EqPainterCurves, PointerReadout)
{
    // The box stands 12 to the right of the pointer while it fits: 908 gives 920. One unit further
    // it changes sides, and 909 gives 909 - 144 = 765. The plot's edges count as inside, so 36,50
    // and 1056,502 show the box while 35.9 and 502.1 do not.
    const struct {
        double x, y;
        bool shown;
        double boxX;
    } cases[] = {{500, 200, true, 512}, {1000, 200, true, 856}, {908, 300, true, 920}, {909, 300, true, 765},
                 {36, 50, true, 48},    {1056, 502, true, 912}, {35.9, 200, false, 0}, {500, 502.1, false, 0}};
    for (const auto& c : cases) {
        EqViewModel m;
        m.pointerX = c.x;
        m.pointerY = c.y;
        RecordingCanvas rc;
        PaintEqPointerReadout(rc, m);
        const auto boxes = rc.callsOf(DrawCall::FillRoundRect);
        ASSERT_EQ(boxes.size(), c.shown ? 1u : 0u) << c.x;
        if (!c.shown)
            continue;
        EXPECT_EQ(boxes[0]->x, c.boxX) << c.x;
        // The box stays at y 58 whatever the pointer's height; only x follows the pointer.
        EXPECT_EQ(boxes[0]->y, 58);
    }
    EqViewModel m;
    m.pointerX = 36;
    m.pointerY = 100;
    m.outputDb = -3;
    RecordingCanvas rc;
    PaintEqPointerReadout(rc, m);
    // The level is that of the sum curve at the pointer's frequency, here just the output gain of
    // -3 dB. The pointer's own height, y 100, stands for a positive gain and must not appear.
    EXPECT_NE(rc.findText("20   -3.0 dB"), nullptr);
}

TEST(EqPainterCurves, PointerReadoutClearOfThePanel)
{
    // Bands whose panel opens above them near the top of the graph, at both ends and between.
    for (double hz : {20.0, 150.0, 1000.0, 6000.0, 20000.0})
        for (bool dyn : {false, true}) {
            EqViewModel m;
            m.selectedBand = 1;
            m.bands[1] = BandSetting{true, kEqBell, hz, 0, 1};
            m.bands[1].dynOn = dyn;
            // Solves the panel placement backwards: the panel ends 32 above the handle, so a
            // handle at height + 32 + 60 puts its top at y 60. That is y 228 for the 136 high
            // panel and y 336 for the 244 high one with dynamics.
            m.bands[1].gainDb = EqGraphYToGain((dyn ? 244 : 136) + 32 + 60, 12);  // panel top at y 60
            const EqRect panel = EqBandPanelRect(m);
            // Guards the setup. The readout stands at y 58, and if the panel started far below it
            // the overlap check would pass without testing anything.
            ASSERT_LT(panel.y, 78) << hz;
            // Sweeps the pointer over the plot's full width, 103 positions, to cover both sides of
            // the panel and the places where the box has to give way.
            for (double x = 36; x <= 1056; x += 10) {
                m.pointerX = x;
                m.pointerY = 120;
                RecordingCanvas rc;
                PaintEqPointerReadout(rc, m);
                const auto boxes = rc.callsOf(DrawCall::FillRoundRect);
                ASSERT_EQ(boxes.size(), 1u);
                const EqRect box{boxes[0]->x, boxes[0]->y, boxes[0]->w, boxes[0]->h};
                EXPECT_FALSE(box.overlaps(panel)) << hz << " Hz, pointer " << x;
                EXPECT_TRUE(box.x >= 36 && box.x + box.w <= 1052) << hz << " Hz, pointer " << x;
                // The text must move along with a box that was shifted, keeping its inset of 8.
                const DrawCall* text = rc.callsOf(DrawCall::Text).front();
                EXPECT_EQ(text->x, box.x + 8);
            }
        }
}

TEST(EqPainterHandles, DeleteMarkAndQButtonAsTheLayoutPlacesThem)
{
    // The selected handle pinned at the top and the bottom, at both ends of the frequency axis.
    for (double hz : {20.0, 1000.0, 20000.0})
        for (double db : {40.0, 0.0, -40.0}) {
            // 40 and -40 dB exceed the default range of 12, so the handle is pinned to the top or
            // bottom edge, where the mark has the least room.
            EqViewModel m;
            m.bands[0] = BandSetting{true, kEqBell, hz, db, 1};
            m.selectedBand = 0;
            RecordingCanvas rc;
            PaintEqHandle(rc, m, 0);
            const EqRect del = EqDeleteMarkRect(m), q = EqQRingRect(m, 0);
            const DrawCall* mark = nullptr;
            // Circles keep their radius in w. A selected band's halo has 16 and its core 9.5, so
            // neither is mistaken for the mark of radius 8.
            for (const auto* d : rc.callsOf(DrawCall::FillCircle))
                if (d->w == 8)
                    mark = d;
            ASSERT_NE(mark, nullptr);
            // The hit area is a square whose middle lies 9 from its corner, and the drawn circle
            // must share that middle, or clicks would land beside the mark.
            EXPECT_DOUBLE_EQ(mark->x, del.x + 9) << hz << " " << db;
            EXPECT_DOUBLE_EQ(mark->y, del.y + 9) << hz << " " << db;
            EXPECT_TRUE(mark->x - 8 >= 36 && mark->x + 8 <= 1056 && mark->y - 8 >= 50 && mark->y + 8 <= 502)
                << hz << " " << db;
            // The Q button is the only rounded box drawn for a handle, so a second one would make
            // boxes[0] ambiguous.
            const auto boxes = rc.callsOf(DrawCall::FillRoundRect);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_DOUBLE_EQ(boxes[0]->x, q.x) << hz << " " << db;
            EXPECT_DOUBLE_EQ(boxes[0]->y, q.y) << hz << " " << db;
            EXPECT_TRUE(q.x >= 36 && q.x + 13 <= 1056 && q.y >= 50 && q.y + 13 <= 502) << hz << " " << db;
        }
}

// The dynamics readout under a working dynamic band never lies under the delete mark, also when
// the mark moved below a handle pinned at the top.
TEST(EqPainterHandles, DynamicsReadoutClearOfTheDeleteMark)
{
    for (double hz : {20.0, 1000.0, 20000.0})
        for (double db : {40.0, 0.0, -40.0}) {
            EqViewModel m;
            m.bands[0] = BandSetting{true, kEqBell, hz, db, 1};
            m.bands[0].dynOn = true;
            m.bands[0].dynRangeDb = 9;
            m.metersValid = true;
            // The meters must be valid and the gain change non-zero for the readout to be drawn;
            // the text "-6.0" then identifies it.
            m.meters.dynGainDb[0] = -6.0;
            m.selectedBand = 0;
            RecordingCanvas rc;
            PaintEqHandle(rc, m, 0);
            const DrawCall* value = rc.findText("-6.0");
            ASSERT_NE(value, nullptr) << hz << " " << db;
            const EqRect del = EqDeleteMarkRect(m);
            // A text call records its whole layout box, so the overlap test covers the box and not
            // only the starting point.
            const EqRect text{value->x, value->y, value->w, value->h};
            EXPECT_FALSE(text.overlaps(del)) << hz << " " << db;
        }
}

TEST(EqPainterHandles, PlacesRingsAndDecorations)
{
    EqViewModel m;
    // The first two bands test the ends of the axis, where handles are held 12 inside the plot: 20
    // Hz stands at 48 and 20 kHz at 1044. The notch has a stored gain of 12 dB but no use for it,
    // so its handle stays on the 0 dB line.
    m.bands[0] = BandSetting{true, kEqBell, 20, 6, 1};
    m.bands[1] = BandSetting{true, kEqBell, 20000, -6, 1};
    m.bands[2] = BandSetting{true, kEqNotch, 1000, 12, 1};
    m.bands[3] = BandSetting{false, kEqBell, 500, 0, 1};
    m.selectedBand = -1;
    const struct {
        int band;
        double x, y;
    } cases[] = {{0, 48, EqGraphGainToY(6, 12)}, {1, 1044, EqGraphGainToY(-6, 12)}, {2, EqGraphFreqToX(1000), 276}};
    for (const auto& c : cases) {
        RecordingCanvas rc;
        PaintEqHandle(rc, m, c.band);
        // With no selection and no hover there is no halo, so the first filled circle is the
        // handle's core.
        const auto cores = rc.callsOf(DrawCall::FillCircle);
        ASSERT_FALSE(cores.empty());
        EXPECT_NEAR(cores[0]->x, c.x, 1e-9) << c.band;
        EXPECT_NEAR(cores[0]->y, c.y, 1e-9) << c.band;
        EXPECT_EQ(cores[0]->w, 8);
        EXPECT_EQ(rc.callsOf(DrawCall::StrokeCircle).size(), 1u);
    }

    // an off band: dashed ring of six 30-degree arcs, dim glyph
    RecordingCanvas off;
    PaintEqHandle(off, m, 3);
    const auto arcs = off.callsOf(DrawCall::StrokeArc);
    ASSERT_EQ(arcs.size(), 6u + 1u);  // and the Bell glyph
    // Dashes and gaps are equally long: 0 to 30 degrees is drawn, 30 to 60 left open, and so on
    // round the ring.
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(arcs[k]->startDeg, 60 * k);
        EXPECT_EQ(arcs[k]->endDeg, 60 * k + 30);
        EXPECT_EQ(arcs[k]->color.a, 178);
    }

    // the selected band: halo, delete mark, six Q dashes and the Q button
    m.selectedBand = 0;
    RecordingCanvas sel;
    PaintEqHandle(sel, m, 0);
    const double hy = EqGraphGainToY(6, 12);
    const auto circles = sel.callsOf(DrawCall::FillCircle);
    // Paint order matters for the indices: the halo comes first and the larger core of the
    // selected band last, so that the core lies on top.
    ASSERT_EQ(circles.size(), 4u);
    EXPECT_EQ(circles[0]->w, 16);
    EXPECT_EQ(circles[1]->x, 48 + 18);
    // The mark sits up and to the right of the handle while there is room. For 6 dB the handle is
    // at y 163 and the mark at 145.
    EXPECT_EQ(circles[1]->y, hy - 18);
    EXPECT_EQ(circles[3]->w, 9.5);
    const auto q = sel.callsOf(DrawCall::FillRoundRect);
    ASSERT_EQ(q.size(), 1u);
    EXPECT_EQ(q[0]->x, 48 + 45.5);
    int dashes = 0;
    // Counts level strokes, 3 long and at the handle's height; the length is w - x because w holds
    // the end point.
    for (const auto* l : sel.callsOf(DrawCall::Line))
        dashes += l->y == hy && l->h == hy && l->w - l->x == 3;
    EXPECT_EQ(dashes, 6);

    // selected but off: halo only, dashed ring
    m.selectedBand = 3;
    RecordingCanvas selOff;
    PaintEqHandle(selOff, m, 3);
    // A band that is off offers neither the Q button nor the delete mark; the two circles left are
    // the halo and the core.
    EXPECT_TRUE(selOff.callsOf(DrawCall::FillRoundRect).empty());
    EXPECT_EQ(selOff.callsOf(DrawCall::FillCircle).size(), 2u);

    // hover halo on an unselected band
    m.hoverBand = 1;
    m.hoverKind = 1;
    RecordingCanvas hover;
    PaintEqHandle(hover, m, 1);
    // The hover halo has radius 14, smaller than the selection's 16, so the two states can be told
    // apart.
    EXPECT_EQ(hover.callsOf(DrawCall::FillCircle).front()->w, 14);
}

TEST(EqPainterHandles, DynamicsArrowFollowsTheGainChange)
{
    EqViewModel m = Playing();
    m.selectedBand = -1;
    m.bands[5] = BandSetting{true, kEqBell, 1000, 0, 1};
    m.bands[5].dynOn = true;
    m.bands[5].dynRangeDb = 12;
    m.meters.dynGainDb[5] = -6;
    RecordingCanvas rc;
    PaintEqHandle(rc, m, 5);
    // The arrow starts 4 below the core's radius of 8, at y 288. Its length is 7 plus 14 times the
    // share of the dynamic range in use: 6 of 12 dB gives 14, so it ends at 302.
    const double top = 276 + 8 + 4, bottom = top + 7 + 14 * 0.5;
    const auto lines = rc.callsOf(DrawCall::Line);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]->y, top);
    EXPECT_EQ(lines[0]->h, bottom);
    EXPECT_NE(rc.findText("D"), nullptr);
    EXPECT_NE(rc.findText("-6.0"), nullptr);

    // before meters: no change shown, the arrow is at its shortest and has no value
    m.metersValid = false;
    RecordingCanvas idle;
    PaintEqHandle(idle, m, 5);
    EXPECT_EQ(idle.callsOf(DrawCall::Line)[0]->h, top + 7);
    EXPECT_EQ(idle.findText("-6.0"), nullptr);

    m.bands[5].dynOn = false;
    RecordingCanvas no;
    PaintEqHandle(no, m, 5);
    EXPECT_EQ(no.findText("D"), nullptr);
}

TEST(EqPainterHandles, SelectedBandIsDrawnLast)
{
    // Odd indices are off and even ones on, so the order can be read straight from the x
    // positions.
    EqViewModel m;
    for (int b = 0; b < 8; ++b)
        m.bands[b] = BandSetting{b % 2 == 0, kEqBell, 100.0 * (b + 1), 0, 1};
    m.selectedBand = 2;
    RecordingCanvas rc;
    PaintEq(rc, m);
    // cores (radius 8 or 9.5, colour 10, 14, 19) in paint order
    std::vector<double> xs;
    for (const auto* d : rc.callsOf(DrawCall::FillCircle))
        if (Same(d->color, Color{10, 14, 19, 255}))
            xs.push_back(d->x);
    ASSERT_EQ(xs.size(), 8u);
    // Bands that are off come first, then those that are on, then the selected one. Later shapes
    // cover earlier ones, which keeps the selected handle visible where several overlap.
    const int order[8] = {1, 3, 5, 7, 0, 4, 6, 2};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(xs[i], std::clamp(EqGraphFreqToX(100.0 * (order[i] + 1)), 48.0, 1044.0), 1e-9) << i;
}

TEST(EqPainterMeters, SegmentsColoursAndScale)
{
    EqViewModel m = Playing();
    m.meters.inputPeakDb = -30;
    m.meters.outputPeakDb = 3;
    RecordingCanvas rc;
    PaintEqMeters(rc, m);
    std::vector<const DrawCall*> in, out;
    // The two bars are told apart by x: segments of the input start at 1132 and those of the
    // output at 1151.
    for (const auto* d : rc.callsOf(DrawCall::FillRect)) {
        if (d->x == 1132)
            in.push_back(d);
        if (d->x == 1151)
            out.push_back(d);
    }
    // The number of segments is fixed, and they share the lit height: both bars have 60 although
    // one is half as high as the other. The scale is linear, with -60 dB at y 450 and 0 dB at y
    // 50.
    ASSERT_EQ(in.size(), 60u);
    ASSERT_EQ(out.size(), 60u);
    // -30 dB: 200 high, each segment 10/3 with 7/3 filled, all green
    EXPECT_NEAR(in.back()->y, 250, 1e-9);
    for (const auto* s : in) {
        EXPECT_NEAR(s->h, 7.0 / 3, 1e-9);
        EXPECT_TRUE(Same(s->color, Color{75, 191, 122, 255}));
    }
    // above 0 dB: the whole bar, red at the top
    EXPECT_NEAR(out.back()->y, 50, 1e-9);
    EXPECT_TRUE(Same(out.back()->color, Color{217, 83, 79, 255}));
    for (int d : {0, -6, -12, -24, -40, -60})
        EXPECT_NE(rc.findText(std::to_string(d)), nullptr) << d;

    // -60 dB lights nothing
    m.meters.inputPeakDb = -60;
    // NaN has to be treated as silence, because a height computed from it would reach the canvas
    // as a coordinate.
    m.meters.outputPeakDb = std::nanf("");
    RecordingCanvas quiet;
    PaintEqMeters(quiet, m);
    EXPECT_EQ(quiet.callsOf(DrawCall::FillRect).size(), 2u);

    // At -12, -6 and -3 dB the colour is halfway between the plain ones on either side: at -12 red
    // is (75 + 232) / 2 = 153.5, cut to 153. One dB to either side of -12 the plain colours
    // already apply.
    const struct {
        double db;
        Color c;
    } colours[] = {{-13, {75, 191, 122, 255}}, {-12, {153, 193, 114, 255}}, {-11, {232, 196, 106, 255}},
                   {-6, {228, 162, 84, 255}},  {-4.5, {224, 128, 63, 255}}, {-3, {220, 105, 71, 255}},
                   {-2, {217, 83, 79, 255}},   {-1, {217, 83, 79, 255}}};
    for (const auto& c : colours) {
        const Color got = EqMeterColor(c.db);
        EXPECT_TRUE(Same(got, c.c)) << c.db << ": " << got.r << " " << got.g << " " << got.b;
    }
}

TEST(EqPainterHeader, CommandsShowTheirState)
{
    EqViewModel m;
    EqCommandState commands;
    // Undo and redo get opposite states, so that swapped flags would show up as swapped colours.
    commands.canUndo = false;
    commands.canRedo = true;
    commands.abIsA = false;
    m.bypass = true;
    m.displayRangeDb = 3;
    RecordingCanvas rc;
    PaintEqHeader(rc, m, commands);
    EXPECT_TRUE(Same(rc.findText("تراجع")->color, kMuted));
    EXPECT_TRUE(Same(rc.findText("إعادة")->color, kCaptionGrey));
    EXPECT_TRUE(Same(rc.findText("B")->color, kGold));
    EXPECT_TRUE(Same(rc.findText("A")->color, kCaptionGrey));
    EXPECT_NE(rc.findText("±3 dB"), nullptr);
    EXPECT_NE(rc.findText("مكتوم"), nullptr);
    EXPECT_NE(rc.findText("الإعدادات"), nullptr);
    EXPECT_NE(rc.findText("Q"), nullptr);  // no logo: the gold tile
    EXPECT_EQ(rc.count(DrawCall::Logo), 0u);

    m.hasLogo = true;
    commands.abIsA = true;
    m.presetMenu.currentName = "نشيد";
    RecordingCanvas lc;
    PaintEqHeader(lc, m, commands);
    EXPECT_EQ(lc.count(DrawCall::Logo), 1u);
    EXPECT_TRUE(Same(lc.findText("A")->color, kGold));
    const DrawCall* name = lc.findText("نشيد");
    ASSERT_NE(name, nullptr);
    // Once a preset has a name, that name becomes the prominent bold text and the caption is drawn
    // at a size of only 6.8.
    EXPECT_TRUE(name->bold);
    EXPECT_EQ(lc.findText("الإعدادات")->size, 6.8);
}

TEST(EqPainterPanel, FieldsTypingAndDynamicsRows)
{
    EqViewModel m;
    // The stored gain of 5 dB must not be shown for a notch; "--" takes its place in the panel.
    m.bands[2] = BandSetting{true, kEqNotch, 1200, 5, 2};
    m.selectedBand = 2;
    RecordingCanvas rc;
    PaintEqBandEditor(rc, m);
    const EqRect p = EqBandPanelRect(m);
    EXPECT_EQ(p.h, 136);
    const auto panel = rc.callsOf(DrawCall::FillRoundRect);
    ASSERT_FALSE(panel.empty());
    EXPECT_EQ(panel[0]->radius, 10);
    EXPECT_NE(rc.findText("نوتش"), nullptr);
    EXPECT_NE(rc.findText("--"), nullptr);
    EXPECT_NE(rc.findText("1.20 kHz"), nullptr);
    EXPECT_NE(rc.findText("Q 2.00"), nullptr);
    // The dynamics switch is shown even when dynamics are off, while its four rows are left out.
    EXPECT_NE(rc.findText("OFF"), nullptr);
    EXPECT_EQ(rc.findText("THRESHOLD"), nullptr);

    // typing the frequency with an empty buffer: the value and a bar in gold, underlined
    m.textField = 0;
    RecordingCanvas tc;
    PaintEqBandEditor(tc, m);
    // An empty buffer keeps the current value visible, with the bar marking the field as being
    // edited; typed characters then replace it.
    const DrawCall* typed = tc.findText("1.20 kHz|");
    ASSERT_NE(typed, nullptr);
    EXPECT_TRUE(Same(typed->color, kGold));
    bool underline = false;
    // The mark of the edited field is a thin filled rectangle, placed relative to the panel
    // because the panel moves with the handle.
    for (const auto* d : tc.callsOf(DrawCall::FillRect))
        underline = underline || (d->x == p.x + 10 && d->y == p.y + 51 && d->w == 100 && d->h == 1.6);
    EXPECT_TRUE(underline);

    // dynamics on: 244 high, four rows; a band that is off shows OFF even with dynamics set
    m.textField = 5;
    m.textBuffer = "25";
    m.bands[2].dynOn = true;
    m.bands[2].dynAttackMs = 1000;
    RecordingCanvas dc;
    PaintEqBandEditor(dc, m);
    EXPECT_EQ(EqBandPanelRect(m).h, 244);
    for (const char* t : {"THRESHOLD", "RANGE", "ATTACK", "RELEASE", "ON", "-30.0 dB", "120 ms", "25|"})
        EXPECT_NE(dc.findText(t), nullptr) << t;
    EXPECT_EQ(dc.findText("1.00 s"), nullptr);  // replaced by the typed text
    // Dynamics stay set on the band, yet the rows disappear because the band itself is off; the
    // panel needs both flags.
    m.bands[2].on = false;
    RecordingCanvas oc;
    PaintEqBandEditor(oc, m);
    EXPECT_NE(oc.findText("OFF"), nullptr);
    EXPECT_EQ(oc.findText("ATTACK"), nullptr);

    m.selectedBand = -1;
    RecordingCanvas none;
    PaintEqBandEditor(none, m);
    EXPECT_TRUE(none.calls.empty());
}

TEST(EqPainterStrip, ChipsSummaryAndKnobs)
{
    EqViewModel m;
    // The current chip takes the slope of the band's type, here "24", while the low-cut chip of
    // the other group stays without a number.
    m.bands[1] = BandSetting{true, kEqHighCut24, 5000, 3, 0.7};
    m.selectedBand = 1;
    m.autoGain = true;
    RecordingCanvas rc;
    PaintEqBottomStrip(rc, m);
    const DrawCall* highCut = rc.findText("هاي كت 24");
    ASSERT_NE(highCut, nullptr);
    EXPECT_TRUE(highCut->bold);
    EXPECT_TRUE(Same(highCut->color, kGold));
    const DrawCall* lowCut = rc.findText("لو كت");
    ASSERT_NE(lowCut, nullptr);
    EXPECT_FALSE(lowCut->bold);
    // Bands are counted from 0 in the model and from 1 on screen, so index 1 shows as "2".
    EXPECT_NE(rc.findText("2"), nullptr);  // band number
    EXPECT_EQ(rc.findText("2")->size, 32);
    EXPECT_TRUE(rc.findText("كسب تلقائي")->bold);
    EXPECT_FALSE(rc.findText("قلب الطور")->bold);
    EXPECT_NE(rc.findText("+0.0"), nullptr);
    // the gain knob is dimmed for a cut and its value reads "--"
    const DrawCall* gain = nullptr;
    // The values under the knobs stand at y 664; the height picks the gain knob's "--" out of the
    // strip's texts.
    for (const auto* d : rc.callsOf(DrawCall::Text))
        if (d->text == "--" && d->y == 664)
            gain = d;
    ASSERT_NE(gain, nullptr);
    EXPECT_TRUE(Same(gain->color, Color{79, 90, 104, 255}));
    EXPECT_EQ(gain->x, 856 - 95);

    // nothing selected: no summary, no current chip, knobs of band 1
    m.selectedBand = -1;
    // The knobs still need values when nothing is selected, and they fall back to band 1, whose
    // 440 Hz is easy to recognise.
    m.bands[0] = BandSetting{true, kEqBell, 440, 0, 1};
    RecordingCanvas nc;
    PaintEqBottomStrip(nc, m);
    EXPECT_EQ(nc.findText("BAND"), nullptr);
    EXPECT_EQ(nc.findText("هاي كت 24"), nullptr);
    // A bold gold text at y 528, the height of the chip labels, would mean that a chip is still
    // marked as current.
    for (const auto* d : nc.callsOf(DrawCall::Text))
        EXPECT_FALSE(d->bold && Same(d->color, kGold) && d->y == 528) << d->text;
    EXPECT_NE(nc.findText("440 Hz"), nullptr);
    EXPECT_NE(nc.findText("ADD BAND"), nullptr);
    // The button follows the leftmost chip: 408.4 - 98 = 310.4.
    EXPECT_EQ(nc.findText("ADD BAND")->x, EqTypeChipRect(9).x - 98);
}

TEST(EqPainterStrip, KnobArcAndPointer)
{
    // The track has 64 steps and the value arc takes its share of them: 0.5 gives 32 steps and 33
    // points. 0.01 still gets a short arc of 3 points, 0.004 counts as zero and leaves only track
    // and pointer, and 2 is held at 1.
    const struct {
        double v;
        size_t polylines;
        size_t arcPoints;
    } cases[] = {{0, 2, 0}, {0.004, 2, 0}, {0.01, 3, 3}, {0.5, 3, 33}, {1, 3, 65}, {2, 3, 65}};
    for (const auto& c : cases) {
        RecordingCanvas rc;
        PaintEqKnob(rc, 0, 0, 68, 68, c.v, true);
        const auto lines = rc.callsOf(DrawCall::Polyline);
        ASSERT_EQ(lines.size(), c.polylines) << c.v;
        EXPECT_EQ(lines[0]->points.size(), 65u);
        // Without a value arc, lines[1] is already the pointer, so its points are not compared.
        if (c.arcPoints) {
            EXPECT_EQ(lines[1]->points.size(), c.arcPoints) << c.v;
        }
    }
    RecordingCanvas full;
    PaintEqKnob(full, 0, 0, 68, 68, 1, false);
    const auto pointer = full.callsOf(DrawCall::Polyline).back();
    ASSERT_EQ(pointer->points.size(), 2u);
    EXPECT_LT(pointer->points[0].x, 34);  // down and to the left
    EXPECT_GT(pointer->points[0].y, 34);
    // The last argument switches the knob's active look off, and the value arc, drawn between
    // track and pointer, turns muted.
    EXPECT_TRUE(Same(full.callsOf(DrawCall::Polyline)[1]->color, kMuted));
}

TEST(EqPainterMenu, RowsScrollAndNaming)
{
    PresetMenuState menu;
    RecordingCanvas closed;
    PaintEqPresetMenu(closed, menu);
    EXPECT_TRUE(closed.calls.empty());

    menu.open = true;
    // With no entries the menu is a single row of 28, the one that saves the current settings.
    RecordingCanvas empty;
    PaintEqPresetMenu(empty, menu);
    EXPECT_EQ(empty.callsOf(DrawCall::FillRoundRect)[0]->h, 28);
    EXPECT_NE(empty.findText("+ حفظ الإعداد الحالي"), nullptr);

    menu.entries = {{"خام", false, ""}, {"قرآن", false, ""}, {"نشيد", false, ""}, {"بودكاست", false, ""}};
    menu.currentName = "نشيد";
    RecordingCanvas four;
    PaintEqPresetMenu(four, menu);
    // Four entries and the save row make 5 * 28 = 140.
    EXPECT_EQ(four.callsOf(DrawCall::FillRoundRect)[0]->h, 140);
    EXPECT_EQ(four.callsOf(DrawCall::StrokeRoundRect)[0]->radius, 8);
    EXPECT_EQ(four.callsOf(DrawCall::Text).size(), 5u);
    // Factory presets cannot be deleted, so no row carries the cross that is drawn with two lines.
    EXPECT_TRUE(four.callsOf(DrawCall::Line).empty());
    EXPECT_TRUE(four.findText("نشيد")->bold);
    EXPECT_FALSE(four.findText("قرآن")->bold);
    EXPECT_EQ(four.findText("+ حفظ الإعداد الحالي")->y, 41 + 28 * 4 + 9);

    menu.entries.clear();
    // The first four are factory entries and the other sixteen user presets, matching the order in
    // which the real list is built.
    for (int i = 0; i < 20; ++i)
        menu.entries.push_back({"p" + std::to_string(i), i >= 4, ""});
    RecordingCanvas top;
    PaintEqPresetMenu(top, menu);
    // The menu stops at 13 rows, 364 high. At scroll 0 all of them hold entries, and the save row
    // is reached only by scrolling to the end.
    EXPECT_EQ(top.callsOf(DrawCall::FillRoundRect)[0]->h, 364);
    EXPECT_EQ(top.callsOf(DrawCall::Text).size(), 13u);
    EXPECT_EQ(top.findText("+ حفظ الإعداد الحالي"), nullptr);
    EXPECT_EQ(top.callsOf(DrawCall::Line).size(), 2u * 9);  // crosses on user rows 4..12

    // The largest scroll for 20 entries: p8 to p19 fill twelve rows, and the last row is left for
    // the save row, which naming turns into a text prompt.
    menu.scroll = 8;
    menu.naming = true;
    menu.typedName = "Night";
    RecordingCanvas scrolled;
    PaintEqPresetMenu(scrolled, menu);
    // Rows are placed by their position after scrolling, so p8 takes the first row; a label starts
    // 9 below the top of its row.
    EXPECT_EQ(scrolled.findText("p8")->y, 41 + 9);
    EXPECT_EQ(scrolled.findText("p7"), nullptr);
    EXPECT_EQ(scrolled.findText("p19")->y, 41 + 28 * 11 + 9);
    const DrawCall* prompt = scrolled.findText("اسم جديد: Night|");
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->y, 41 + 28 * 12 + 9);
    EXPECT_TRUE(Same(prompt->color, kGold));
}

TEST(EqPainter, WholeViewWithOddValuesStaysFinite)
{
    EqViewModel m = Playing();
    // Combines a bin count far above the 480 levels filled in, NaN meter values and an unknown
    // band type. The painters have to bound or replace these before they turn into coordinates.
    m.meters.binCount = 100000;
    m.meters.dynGainDb[0] = std::nanf("");
    m.meters.outputPeakHoldDb = std::nanf("");
    m.bands[0] = BandSetting{true, 42, 1000, 6, 1};
    m.bands[0].dynOn = true;
    m.selectedBand = 0;
    m.textField = 4;
    m.pointerX = 600;
    m.pointerY = 300;
    m.presetMenu.open = true;
    RecordingCanvas rc;
    PaintEq(rc, m);
    // The menu is painted by a separate call after the view, so the same recording covers both.
    PaintEqPresetMenu(rc, m.presetMenu);
    for (const auto& d : rc.calls) {
        EXPECT_TRUE(std::isfinite(d.x) && std::isfinite(d.y)) << d.op;
        for (const auto& p : d.points)
            EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y)) << d.op;
    }
    // The background must come first and span the full width of 1180, or it would cover what was
    // drawn before it.
    EXPECT_EQ(rc.calls.front().op, DrawCall::FillRect);
    EXPECT_EQ(rc.calls.front().w, 1180);
}

}  // namespace
}  // namespace qelmar::eq
