#include "eq/view/eq_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace qelmar::eq {
namespace {

// The default bands as the view would pull them.
EqViewModel DefaultModel()
{
    EqViewModel m;
    for (int b = 0; b < kEqBandCount; ++b) {
        m.bands[b].on = EqDefaultBands[b].on;
        m.bands[b].type = EqDefaultBands[b].type;
        m.bands[b].freqHz = EqDefaultBands[b].freqHz;
        m.bands[b].gainDb = EqDefaultBands[b].gainDb;
        m.bands[b].q = EqDefaultBands[b].q;
    }
    return m;
}

TEST(EqLayout, AxesAndHandles)
{
    EXPECT_DOUBLE_EQ(EqGraphFreqToX(20), 36);
    EXPECT_DOUBLE_EQ(EqGraphFreqToX(20000), 1056);
    EXPECT_DOUBLE_EQ(EqFreqToX(20), 48);
    EXPECT_DOUBLE_EQ(EqFreqToX(20000), 1044);
    EXPECT_NEAR(EqGraphXToFreq(EqGraphFreqToX(1234)), 1234, 1e-9);
    EXPECT_DOUBLE_EQ(EqGraphGainToY(0, 12), 276);
    EXPECT_DOUBLE_EQ(EqGraphGainToY(12, 12), 50);
    EXPECT_DOUBLE_EQ(EqGraphGainToY(-40, 12), 502);
    EXPECT_NEAR(EqGraphYToGain(EqGraphGainToY(5, 30), 30), 5, 1e-12);

    EqViewModel m = DefaultModel();
    m.displayRangeDb = 3;
    m.bands[2].gainDb = 12;
    EXPECT_DOUBLE_EQ(EqGainToY(m, 2), 50);  // clamped to R
    m.bands[2].type = kEqLowCut24;
    EXPECT_DOUBLE_EQ(EqGainToY(m, 2), 276);  // no gain: on the 0 dB line
}

TEST(EqLayout, ChipRowFromTheRight)
{
    const double xs[10] = {1110.4, 1030.0, 942.4, 854.8, 760.0, 701.2, 642.4, 583.6, 503.2, 408.4};
    const double ws[10] = {45.6, 74.4, 81.6, 81.6, 88.8, 52.8, 52.8, 52.8, 74.4, 88.8};
    for (int i = 0; i < 10; ++i) {
        EXPECT_NEAR(EqTypeChipRect(i).x, xs[i], 1e-9) << i;
        EXPECT_NEAR(EqTypeChipRect(i).w, ws[i], 1e-9) << i;
        EXPECT_DOUBLE_EQ(EqTypeChipRect(i).y, 526);
        EXPECT_DOUBLE_EQ(EqTypeChipRect(i).h, 34);
    }
    EXPECT_NEAR(EqAddBandRect().x, 310.4, 1e-9);
    EXPECT_NEAR(EqDeleteBandRect().x, 218.4, 1e-9);
    EXPECT_EQ(TypeChipLabel(3, 24), "\xD9\x84\xD9\x88 \xD9\x83\xD8\xAA 24");
    EXPECT_EQ(TypeChipLabel(3, 0), "\xD9\x84\xD9\x88 \xD9\x83\xD8\xAA");
    EXPECT_EQ(TypeChipLabel(42, 24), TypeChipLabel(9, 0));
}

TEST(EqLayout, TypeGroups)
{
    const int groups[14] = {0, 1, 2, 3, 3, 3, 4, 4, 4, 5, 6, 7, 8, 9};
    for (int t = 0; t < 14; ++t)
        EXPECT_EQ(TypeGroupOf(t), groups[t]) << t;
    EXPECT_EQ(TypeGroupOf(-1), 0);
    EXPECT_EQ(TypeGroupOf(14), 0);
    EXPECT_EQ(TypeFromGroup(3, 12), 3);
    EXPECT_EQ(TypeFromGroup(3, 24), 4);
    EXPECT_EQ(TypeFromGroup(3, 48), 5);
    EXPECT_EQ(TypeFromGroup(4, 7), 6);
    EXPECT_EQ(TypeFromGroup(4, 48), 8);
    EXPECT_EQ(TypeFromGroup(0, 24), 0);
    EXPECT_EQ(TypeFromGroup(9, 0), 13);
    EXPECT_EQ(TypeFromGroup(99, 0), 0);
}

TEST(EqLayout, PanelPlacement)
{
    EqViewModel m = DefaultModel();
    m.selectedBand = 2;  // 250 Hz at 0 dB
    EqRect p = EqBandPanelRect(m);
    EXPECT_DOUBLE_EQ(p.w, 176);
    EXPECT_DOUBLE_EQ(p.h, 136);
    EXPECT_DOUBLE_EQ(p.y, 276 - 32 - 136);
    EXPECT_NEAR(p.x, EqFreqToX(250) - 88, 1e-9);

    m.bands[2].dynOn = true;
    EXPECT_DOUBLE_EQ(EqBandPanelRect(m).h, 244);
    m.bands[2].on = false;
    EXPECT_DOUBLE_EQ(EqBandPanelRect(m).h, 136);

    // Near the top: below the handle and the delete mark under it; near the right edge: x 876.
    m.bands[2].on = true;
    m.bands[2].dynOn = false;
    m.bands[2].gainDb = 12;
    m.bands[2].freqHz = 19000;
    p = EqBandPanelRect(m);
    EXPECT_DOUBLE_EQ(p.y, 50 + 32);
    EXPECT_DOUBLE_EQ(p.x, 876);
    m.bands[2].dynOn = true;
    m.bands[2].gainDb = -2;  // hy 313.7: neither above (< 54) nor below (past 498) fits
    const double hy = EqGainToY(m, 2);
    p = EqBandPanelRect(m);
    EXPECT_DOUBLE_EQ(p.y, hy - 122);
    EXPECT_DOUBLE_EQ(p.x, 1044 - 58.5 - 8 - 176);  // left of the Q button, which is left of the handle
    m.bands[2].freqHz = 20;
    EXPECT_DOUBLE_EQ(EqBandPanelRect(m).x, 48 + 58.5 + 8);  // no room on the left: right of the Q button

    // Delete mark only for a band that is on.
    m.bands[2].on = false;
    EXPECT_TRUE(EqDeleteMarkRect(m).empty());
}

TEST(EqLayout, NanReadsAsTheLowEnd)
{
    EXPECT_EQ(EqGraphFreqToX(NAN), kEqGraphLeft);
    EXPECT_EQ(EqFreqToX(NAN), 48);
    EXPECT_EQ(EqGraphGainToY(NAN, 12), kEqGraphBottom);
}

// Band 0 selected (it wins where handles overlap), on, a Bell at a handle position.
EqViewModel SelectedAt(double freqHz, double gainDb, double rangeDb, bool dynOn)
{
    EqViewModel m = DefaultModel();
    m.selectedBand = 0;
    m.displayRangeDb = rangeDb;
    m.bands[0] = BandSetting{true, kEqBell, freqHz, gainDb, 1};
    m.bands[0].dynOn = dynOn;
    return m;
}

bool InsideGraph(const EqRect& r)
{
    return r.x >= kEqGraphLeft && r.x + r.w <= kEqGraphRight && r.y >= kEqGraphTop && r.y + r.h <= kEqGraphBottom;
}

TEST(EqLayout, DeleteMarkAndQButtonStayInsideTheGraph)
{
    // Handles pinned at the top and the bottom, at both ends of the frequency axis and between.
    const double freqs[] = {5, 20, 25, 250, 2000, 16000, 19000, 20000, 40000};
    const double gains[] = {100, 30, 12, 11, 0, -11, -12, -100};
    for (double range : {3.0, 6.0, 12.0, 30.0})
        for (bool dyn : {false, true})
            for (double f : freqs)
                for (double g : gains) {
                    const EqViewModel m = SelectedAt(f, g, range, dyn);
                    const EqRect del = EqDeleteMarkRect(m), q = EqQRingRect(m, 0);
                    const std::string at = std::to_string(f) + " Hz " + std::to_string(g) + " dB, range " +
                                           std::to_string(range) + (dyn ? ", dynamics" : "");
                    EXPECT_TRUE(InsideGraph(del)) << at;
                    EXPECT_TRUE(InsideGraph(q)) << at;
                    const EqHit onMark = EqHitTest(m, del.x + del.w / 2, del.y + del.h / 2);
                    EXPECT_EQ(onMark.kind, kEqHitDeleteMark) << at;
                    EXPECT_EQ(onMark.band, 0) << at;
                    EXPECT_EQ(EqHitTest(m, q.x + q.w / 2, q.y + q.h / 2).kind, kEqHitQRing) << at;
                }
}

TEST(EqLayout, PanelNeverCoversTheSelectedHandle)
{
    for (double range : {3.0, 6.0, 12.0, 30.0})
        for (bool dyn : {false, true})
            for (double x = 44; x <= 1048; x += 8)
                for (double y = 46; y <= 506; y += 4) {
                    // a step past each end pins the handle there
                    const EqViewModel m = SelectedAt(
                        EqGraphXToFreq(x), EqGraphYToGain(y, range) * (y < 50 || y > 502 ? 2 : 1), range, dyn);
                    const double hx = EqFreqToX(m.bands[0].freqHz), hy = EqGainToY(m, 0);
                    const EqRect p = EqBandPanelRect(m);
                    const std::string at = std::to_string(hx) + "," + std::to_string(hy) + " range " +
                                           std::to_string(range) + (dyn ? ", dynamics" : "");
                    EXPECT_FALSE(p.overlaps(EqRect{hx - 16, hy - 16, 32, 32})) << at;  // the selection halo
                    EXPECT_FALSE(p.overlaps(EqDeleteMarkRect(m))) << at;
                    EXPECT_FALSE(p.overlaps(EqQRingRect(m, 0))) << at;
                    EXPECT_TRUE(p.x >= 40 && p.x + p.w <= 1052 && p.y >= 54 && p.y + p.h <= 498) << at;
                    EXPECT_EQ(EqHitTest(m, hx, hy).kind, kEqHitHandle) << at;
                }
}

TEST(EqLayout, HitTable)
{
    EqViewModel m = DefaultModel();
    struct Case {
        double x, y;
        int kind, band, index;
    } cases[] = {
        {409, 276, kEqHitHandle, 2, -1},  // band 3's handle (250 Hz)
        {461, 276, kEqHitQRing, 2, -1},     {1100, 20, kEqHitBypass, -1, -1},
        {960, 20, kEqHitAB, -1, -1},        {320, 20, kEqHitUndo, -1, -1},
        {400, 20, kEqHitRedo, -1, -1},      {500, 20, kEqHitReset, -1, -1},
        {600, 20, kEqHitRange, -1, -1},     {1120, 540, kEqHitTypeChip, 2, 0},
        {420, 540, kEqHitTypeChip, 2, 9},   {350, 540, kEqHitAddDelete, 2, 0},
        {300, 540, kEqHitAddDelete, 2, 1},  {1000, 676, kEqHitValueField, 2, 0},
        {800, 676, kEqHitValueField, 2, 1}, {1000, 600, kEqHitKnob, 2, 0},
        {600, 600, kEqHitKnob, 2, 2},       {30, 680, kEqHitMute, 2, -1},
        {100, 680, kEqHitSolo, 2, -1},      {410, 640, kEqHitPhaseInvert, -1, -1},
        {410, 670, kEqHitAutoGain, -1, -1}, {700, 150, kEqHitGraph, -1, -1},
        {1056, 502, kEqHitGraph, -1, -1},  // the graph includes its edges
        {1057, 300, kEqHitNone, -1, -1},    {5, 600, kEqHitNone, -1, -1},
    };
    for (const Case& c : cases) {
        const EqHit h = EqHitTest(m, c.x, c.y);
        EXPECT_EQ(h.kind, c.kind) << c.x << "," << c.y;
        EXPECT_EQ(h.band, c.band) << c.x << "," << c.y;
        EXPECT_EQ(h.index, c.index) << c.x << "," << c.y;
    }
}

TEST(EqLayout, HitOrderAndPanel)
{
    EqViewModel m = DefaultModel();
    m.selectedBand = 2;
    // A handle of another band under the panel's frequency field hits the field.
    const EqPanelParts parts = EqBandPanelParts(m);
    m.bands[5].freqHz = EqGraphXToFreq(parts.freq.x + 20);
    m.bands[5].gainDb = EqGraphYToGain(parts.freq.y + 10, 12);
    EXPECT_EQ(EqHitTest(m, parts.freq.x + 20, parts.freq.y + 10).kind, kEqHitValueField);
    EXPECT_EQ(EqHitTest(m, parts.freq.x + 20, parts.freq.y + 10).index, 0);

    // Overlapping handles: the lower band wins; an off band's handle still hits.
    m = DefaultModel();
    m.selectedBand = 7;
    m.bands[4].freqHz = 250;
    EXPECT_EQ(EqHitTest(m, 409, 276).band, 2);
    m.bands[2].on = false;
    EXPECT_EQ(EqHitTest(m, 409, 276).band, 2);
    // No Q ring for an off band.
    m.selectedBand = 2;
    EXPECT_NE(EqHitTest(m, 461, 276).kind, kEqHitQRing);

    // Dynamics rows only with the band and its dynamics on; the switch row always.
    m = DefaultModel();
    m.selectedBand = 2;
    const EqRect sw = EqDynSwitchRect(m);
    EXPECT_EQ(EqHitTest(m, sw.x + 5, sw.y + 5).kind, kEqHitDynSwitch);
    const EqRect aud = EqAuditionRect(m);
    EXPECT_EQ(EqHitTest(m, aud.x + 5, aud.y + 5).kind, kEqHitAudition);
    m.bands[2].dynOn = true;
    const EqRect row = EqDynRowRect(m, 2);
    EXPECT_EQ(EqHitTest(m, row.x + 5, row.y + 5).kind, kEqHitValueField);
    EXPECT_EQ(EqHitTest(m, row.x + 5, row.y + 5).index, 5);
    // An empty part of the panel falls through to the graph.
    const EqRect p = EqBandPanelRect(m);
    EXPECT_EQ(EqHitTest(m, p.x + p.w / 2, p.y + 64).kind, kEqHitGraph);
    // The delete mark of the selected band.
    const EqRect del = EqDeleteMarkRect(m);
    EXPECT_EQ(EqHitTest(m, del.x + 1, del.y + 1).kind, kEqHitDeleteMark);
}

TEST(EqLayout, CurveHits)
{
    EqViewModel m = DefaultModel();
    m.selectedBand = -1;
    // Flat sum at 0 dB: y 276 on the curve, nearest enabled band.
    EXPECT_EQ(EqHitTest(m, 700, 280).kind, kEqHitCurve);
    EXPECT_EQ(EqHitTest(m, 700, 280).band, 4);  // 2000 Hz at x ~682
    EXPECT_EQ(EqHitTest(m, 700, 290).kind, kEqHitGraph);
    for (auto& b : m.bands)
        b.on = false;
    EXPECT_EQ(EqHitTest(m, 700, 276).kind, kEqHitGraph);
    // Every enabled handle 300 or more units away.
    m.bands[0].on = true;
    m.bands[0].type = kEqBell;
    m.bands[0].freqHz = 20;
    EXPECT_EQ(EqHitTest(m, 700, 276).kind, kEqHitGraph);
    EXPECT_EQ(EqHitTest(m, 300, 276).kind, kEqHitCurve);
}

TEST(EqLayout, SumResponse)
{
    EqViewModel m = DefaultModel();
    for (auto& b : m.bands)
        b.on = false;
    m.outputDb = 3.5;
    EXPECT_DOUBLE_EQ(EqSumResponseDb(m, 1000), 3.5);
    m.bands[2].on = true;
    m.bands[2].freqHz = 1000;
    m.bands[2].gainDb = 6;
    EXPECT_NEAR(EqSumResponseDb(m, 1000), 9.5, 1e-6);
    m.bypass = true;
    EXPECT_DOUBLE_EQ(EqSumResponseDb(m, 1000), 0);
    m.bypass = false;
    m.bands[2].mute = true;
    EXPECT_DOUBLE_EQ(EqSumResponseDb(m, 1000), 3.5);
    m.bands[2].mute = false;
    m.bands[5].solo = true;  // a soloed band that is off: everything else silent
    EXPECT_DOUBLE_EQ(EqSumResponseDb(m, 1000), 3.5);
}

TEST(EqLayout, CurveRatePerModel)
{
    EqViewModel a, b;
    EXPECT_DOUBLE_EQ(EqCurveSampleRate(a), 48000);
    a.meters.sampleRate = 96000;
    EXPECT_DOUBLE_EQ(EqCurveSampleRate(a), 48000);  // no block received yet
    a.metersValid = true;
    EXPECT_DOUBLE_EQ(EqCurveSampleRate(a), 96000);
    b.metersValid = true;
    b.meters.sampleRate = 4000;
    EXPECT_DOUBLE_EQ(EqCurveSampleRate(b), 48000);
    b.meters.sampleRate = NAN;
    EXPECT_DOUBLE_EQ(EqCurveSampleRate(b), 48000);
    // The rate changes the curve near Nyquist, per model.
    for (EqViewModel* m : {&a, &b}) {
        m->bands[0].on = true;
        m->bands[0].type = kEqBell;
        m->bands[0].freqHz = 18000;
        m->bands[0].gainDb = 12;
        m->bands[0].q = 1;
    }
    b.meters.sampleRate = 48000;
    EXPECT_GT(std::fabs(EqSumResponseDb(a, 20000) - EqSumResponseDb(b, 20000)), 0.1);
}

TEST(EqLayout, DisplayRangeCycle)
{
    double r = 12;
    const double seq[] = {30, 3, 6, 12};
    for (double want : seq) {
        r = EqNextDisplayRange(r);
        EXPECT_DOUBLE_EQ(r, want);
    }
}

}  // namespace
}  // namespace qelmar::eq
