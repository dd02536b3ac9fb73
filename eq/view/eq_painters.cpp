/*
 * Draws the equalizer's view onto a Canvas from a model it does not change, from the background to
 * the front. DesignEqBands turns the band settings into filter coefficients once, and the curve
 * painters then evaluate them at many points across the graph. Positions of curves, handles and
 * marks come from the layout functions, so they line up with the hit test. PaintEq shares one set
 * of designs between the curves and the pointer readout, while the painters that can be called
 * singly design their own.
 */
#include "eq/view/eq_painters.h"

#include "eq/view/eq_painters_common.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qelmar::eq {

using ui::Color;
using ui::Point;

// Gives the band's own response whatever its on, mute and solo state; those matter only to sumDb.
double EqBandDesigns::bandDb(int32_t band, double hz) const
{
    double sum = 0;
    for (int32_t s = 0; s < count[band]; ++s)
        sum += BiquadMagnitudeDb(sections[band][s], hz, rate);
    return sum;
}

// Has to keep the same rules as EqSumResponseDb, because EqHitTest uses that function to decide
// whether a point lies on the curve drawn from this one.
double EqBandDesigns::sumDb(double hz) const
{
    if (bypass)
        return 0;
    double sum = 0;
    for (int32_t b = 0; b < 8; ++b)
        if (inSum[b])
            for (int32_t s = 0; s < count[b]; ++s)
                sum += BiquadMagnitudeDb(sections[b][s], hz, rate);
    return sum + outputDb;
}

EqBandDesigns DesignEqBands(const EqViewModel& model)
{
    EqBandDesigns d;
    d.rate = EqCurveSampleRate(model);
    d.outputDb = model.outputDb;
    d.bypass = model.bypass;
    bool soloAny = false;
    for (const BandSetting& b : model.bands)
        soloAny = soloAny || b.solo;
    // Designs every band, even one left out of the sum, because PaintBandCurves also draws muted
    // and unsoloed bands. The solo scan has to be complete first: a solo on band 7 already
    // excludes band 0.
    for (int32_t i = 0; i < 8; ++i) {
        const BandSetting& b = model.bands[i];
        d.count[i] = DesignEqFilter(b.type, d.rate, b.freqHz, b.gainDb, b.q, d.sections[i]);
        d.inSum[i] = b.on && !b.mute && (!soloAny || b.solo);
    }
    return d;
}

const Color& EqBandColor(int32_t band)
{
    // Static because the function returns a reference into the table.
    static const Color colors[8] = {
        {232, 196, 106, 255}, {238, 176, 96, 255},  {246, 226, 170, 255}, {212, 138, 84, 255},
        {226, 152, 150, 255}, {186, 190, 110, 255}, {216, 186, 132, 255}, {180, 140, 96, 255},
    };
    return colors[std::clamp(band, 0, 7)];
}

Color WithAlpha(const Color& c, int32_t alpha)
{
    return Color{c.r, c.g, c.b, alpha};
}

std::string FormatFrequency(double hz)
{
    return hz < 1000 ? eqpaint::Printf("%.0f", hz) : eqpaint::Printf("%.2f", hz / 1000) + "k";
}

std::string FormatGainLabel(double g)
{
    // Also catches tiny negative values, which would otherwise print as -0.0.
    if (std::fabs(g) < 0.001)
        return "0";
    // Whole values lose their decimal: the second grid line reads +9 at range 12 but +4.5 at range
    // 6. Only the plus has to be written out, since printf supplies the minus.
    if (std::fabs(g - std::floor(g)) < 0.001)
        return eqpaint::Printf(g > 0 ? "+%.0f" : "%.0f", g);
    return eqpaint::Printf(g > 0 ? "+%.1f" : "%.1f", g);
}

using namespace eqpaint;

void PaintEqGraph(ui::Canvas& c, const EqViewModel& m)
{
    const double range = EqDisplayRange(m);
    static const double grid[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000};
    for (double f : grid) {
        const double x = EqGraphFreqToX(f);
        c.line(x, 50, x, 502, Color{19, 24, 31, 255}, 1);
    }
    for (int k = 0; k <= 8; ++k) {
        // Steps down by a quarter of the range; k 4 is 0 dB, at y 276, and gets the brighter line.
        const double y = EqGraphGainToY(range * (1 - k / 4.0), range);
        c.line(36, y, 1056, y, k == 4 ? Color{38, 46, 58, 255} : Color{18, 22, 29, 255}, 1);
    }
    const Color label{96, 108, 124, 255};
    static const struct {
        double hz;
        const char* text;
    } freqLabels[] = {{50, "50"},   {100, "100"}, {200, "200"}, {500, "500"},
                      {1000, "1k"}, {2000, "2k"}, {5000, "5k"}, {10000, "10k"}};
    // The two end labels are not centred on their lines, as they would stick out 17 units past the
    // graph; here they stick out 2.
    c.text("20", 34, 506, 34, 14, cui::kAlignCenter, 10.5, false, label);
    for (const auto& l : freqLabels)
        c.text(l.text, EqGraphFreqToX(l.hz) - 17, 506, 34, 14, cui::kAlignCenter, 10.5, false, label);
    c.text("20k", 1024, 506, 34, 14, cui::kAlignCenter, 10.5, false, label);
    for (int k = 0; k <= 8; ++k) {
        const double g = range * (1 - k / 4.0);
        // Unclamped, the top label would start at 44 and the bottom one end at 509, both outside
        // the graph's height.
        const double y = std::clamp(EqGraphGainToY(g, range) - 6, 51.0, 488.0);
        c.text(FormatGainLabel(g), 0, y, 30, 13, cui::kAlignRight, 10, false,
               k == 4 ? kLightGrey : Color{84, 96, 112, 255});
    }
    // The negated comparison treats a NaN peak as no signal. PaintEqSpectrum leaves on the same
    // test, so the hint and the spectrum do not show together.
    if (!m.metersValid || !(m.meters.inputPeakDb >= -70))
        c.text("الطيف يظهر أثناء التشغيل", 826, 56, 220, 14, cui::kAlignRight, 10.5, false, Color{95, 106, 119, 255});
}

void PaintEqSpectrum(ui::Canvas& c, const EqViewModel& m)
{
    if (!m.metersValid || !(m.meters.inputPeakDb >= -70) || m.meters.binCount < 2)
        return;
    const int n = std::min<int>(m.meters.binCount, kEqSpectrumBands);
    double xs[kEqSpectrumBands];
    double ys[kEqSpectrumBands];
    double top = 502;
    for (int i = 0; i < n; ++i) {
        // Averages the bin with up to 6 neighbours on each side. At the ends the window shrinks
        // and count with it, so with 7 bins or more bin 0 divides by 7.
        double sum = 0;
        int count = 0;
        for (int j = std::max(0, i - 6); j <= std::min(n - 1, i + 6); ++j, ++count)
            sum += Clamp(m.meters.spectrumDb[j], -200, 200);  // NaN reads as the floor
        const double a = std::max(sum / count, -60.0);
        // The 0.5 takes the middle of the bin on the logarithmic axis: with n 2, bin 0 sits at 20
        // * 1000^0.25, about 112 Hz.
        const double f = 20 * std::pow(1000.0, (i + 0.5) / n);
        xs[i] = EqGraphFreqToX(f);
        // Maps -60 dB to 502 and +3 dB to 50, so -28.5 dB lands at 276.
        ys[i] = std::clamp(a < 3 ? 502 - 452 * (a + 60) / 63 : 50.0, 50.0, 502.0);
        top = std::min(top, ys[i]);
    }
    // Fills rows one unit high from the highest peak down. Each row is a single span from the
    // first to the last bin that reaches it, so dips between them are filled too. Rounding top
    // down can give a first row that no bin reaches, which is skipped.
    for (int r = static_cast<int>(std::floor(top)); r <= 502; ++r) {
        int first = -1, last = -1;
        for (int i = 0; i < n; ++i)
            if (ys[i] <= r) {
                if (first < 0)
                    first = i;
                last = i;
            }
        if (first < 0)
            continue;
        double left = xs[first];
        if (first > 0) {
            const double dy = ys[first] - ys[first - 1];
            // Finds where the slope between the two bins crosses row r: going from y 400 to 300,
            // row 350 gives t = -50 / -100 = 0.5. A nearly level pair would divide by almost zero,
            // so it uses 0.
            const double t = std::fabs(dy) > 1e-9 ? std::clamp((r - ys[first - 1]) / dy, 0.0, 1.0) : 0.0;
            left = xs[first - 1] + (xs[first] - xs[first - 1]) * t;
        }
        double right = xs[last];
        if (last < n - 1) {
            const double dy = ys[last + 1] - ys[last];
            const double t = std::fabs(dy) > 1e-9 ? std::clamp((r - ys[last]) / dy, 0.0, 1.0) : 0.0;
            right = xs[last] + (xs[last + 1] - xs[last]) * t;
        }
        // The opacity rises from 14 at the graph's top to 74 at its bottom, and the 0.6 minimum
        // keeps a narrow peak from vanishing.
        c.fillRect(left, r, std::max(right - left, 0.6), 1,
                   Color{76, 90, 108, static_cast<int32_t>(14 + 60 * (r - 50) / 452.0)});
    }
    std::vector<Point> outline;
    // Each bin holds its level up to the next bin's x and then jumps, so the staircase has 2n - 1
    // points: 5 for n 3.
    outline.reserve(2 * static_cast<size_t>(n) - 1);
    for (int i = 0; i + 1 < n; ++i) {
        outline.push_back(Point{xs[i], ys[i]});
        outline.push_back(Point{xs[i + 1], ys[i]});
    }
    outline.push_back(Point{xs[n - 1], ys[n - 1]});
    c.polyline(outline, Color{150, 164, 184, 175}, 1.2);
}

namespace {

void PaintBandCurves(ui::Canvas& c, const EqViewModel& m, const EqBandDesigns& d)
{
    const double range = EqDisplayRange(m);
    std::vector<Point> pts(121);
    for (int32_t b = 0; b < 8; ++b) {
        const BandSetting& band = m.bands[b];
        if (!band.on)
            continue;
        const double hx = EqFreqToX(band.freqHz);
        // Keeps the curve within 200 units of its handle and 1 unit inside the graph. EqFreqToX
        // holds hx between 48 and 1044, so x0 stays below x1.
        const double x0 = std::max(hx - 200, 37.0), x1 = std::min(hx + 200, 1055.0);
        for (int j = 0; j <= 120; ++j) {
            const double x = x0 + (x1 - x0) * j / 120;
            // EqGraphGainToY clamps, so a gain beyond the range runs along the graph's edge
            // instead of leaving it.
            pts[j] = Point{x, EqGraphGainToY(d.bandDb(b, EqGraphXToFreq(x)), range)};
        }
        c.polyline(pts, WithAlpha(EqBandColor(b), b == m.selectedBand ? 158 : 96), 1.3);
    }
}

void PaintSumCurve(ui::Canvas& c, const EqViewModel& m, const EqBandDesigns& d)
{
    const double range = EqDisplayRange(m);
    std::vector<Point> pts(321);
    for (int k = 0; k <= 320; ++k) {
        const double x = 36 + 1020.0 * k / 320;
        pts[k] = Point{x, EqGraphGainToY(d.sumDb(EqGraphXToFreq(x)), range)};
    }
    // sumDb is 0 under bypass, so the points already form a flat line; it needs just the grey
    // color.
    if (m.bypass) {
        c.polyline(pts, Color{110, 122, 138, 255}, 2.2);
        return;
    }
    // Two wide, translucent strokes make the glow. They have to come before the solid line, or
    // they would tint it.
    c.polyline(pts, WithAlpha(kGold, 22), 6.2);
    c.polyline(pts, WithAlpha(kGold, 58), 4);
    for (int k = 0; k < 320; ++k) {
        // A polyline takes one color, so the gradient is built from 320 short lines, each colored
        // by its left end. In the middle, t 0.5 gives 237, 172, 79.
        const double t = (pts[k].x - 36) / 1020;
        const Color col{static_cast<int32_t>(226 + 22 * t), static_cast<int32_t>(126 + 92 * t),
                        static_cast<int32_t>(54 + 50 * t), 255};
        c.line(pts[k].x, pts[k].y, pts[k + 1].x, pts[k + 1].y, col, 2.6);
    }
}

void PaintPointerReadout(ui::Canvas& c, const EqViewModel& m, const EqBandDesigns& d)
{
    const double px = m.pointerX, py = m.pointerY;
    // Negating the whole range test makes a NaN pointer position draw nothing as well.
    if (!(px >= 36 && px <= 1056 && py >= 50 && py <= 502))
        return;
    const double f = EqGraphXToFreq(px);
    const double g = d.sumDb(f);
    c.line(px, 50, px, 502, Color{120, 136, 158, 70}, 1);
    c.fillCircle(px, EqGraphGainToY(g, EqDisplayRange(m)), 3.2, Color{244, 246, 249, 230});
    char text[64];
    std::snprintf(text, sizeof text, "%s   %+.1f dB", FormatFrequency(f).c_str(), g);
    // The box stands 12 units right of the pointer, or left of it once it would pass 1052: at px
    // 1000 it runs from 856 to 988.
    double bx = px + 12 + 132 > 1052 ? px - 144 : px + 12;
    if (EqSelectedBand(m) >= 0) {
        // Not under the band panel: beside it, on the side nearer the pointer's box.
        const EqRect panel = EqBandPanelRect(m);
        if (panel.overlaps(EqRect{bx, 58, 132, 20})) {
            const double toLeft = panel.x - 136, toRight = panel.x + panel.w + 4;
            const bool leftFits = toLeft >= 36, rightFits = toRight + 132 <= 1052;
            // The panel is 176 wide, so one side has room: the left from panel x 172 up, the right
            // up to 740. With both free, the shorter move wins.
            bx = leftFits && (!rightFits || bx - toLeft <= toRight - bx) ? toLeft : toRight;
        }
    }
    c.fillRoundRect(bx, 58, 132, 20, 5, Color{15, 20, 28, 240});
    c.strokeRoundRect(bx, 58, 132, 20, 5, Color{60, 70, 84, 255}, 1);
    c.text(text, bx + 8, 61, 116, 15, cui::kAlignLeft, 11, true, kNearWhite);
}

}  // namespace

void PaintEqBandCurves(ui::Canvas& c, const EqViewModel& m)
{
    PaintBandCurves(c, m, DesignEqBands(m));
}

void PaintEqSumCurve(ui::Canvas& c, const EqViewModel& m)
{
    PaintSumCurve(c, m, DesignEqBands(m));
}

void PaintEqPointerReadout(ui::Canvas& c, const EqViewModel& m)
{
    PaintPointerReadout(c, m, DesignEqBands(m));
}

void PaintEqTypeGlyph(ui::Canvas& c, int32_t type, double cx, double cy, const Color& col)
{
    const double w = 1.6;
    // Offsets count from the glyph's centre with y growing downward, and neighbouring points are
    // joined by separate lines.
    auto path = [&](std::initializer_list<Point> pts) {
        const Point* p = pts.begin();
        for (size_t i = 1; i < pts.size(); ++i)
            c.line(cx + p[i - 1].x, cy + p[i - 1].y, cx + p[i].x, cy + p[i].y, col, w);
    };
    switch (type) {
    case kEqBell:
        c.strokeArc(cx, cy + 1.6, 4.4, 200, 340, col, w);
        break;
    case kEqLowShelf:
        path({{-4.4, 2}, {-1, 2}, {-1, -2}, {4.4, -2}});
        break;
    case kEqHighShelf:
        path({{-4.4, -2}, {1, -2}, {1, 2}, {4.4, 2}});
        break;
    case kEqLowCut12:
    case kEqLowCut24:
    case kEqLowCut48:
        path({{-4.4, 2.4}, {-2.8, 2.4}, {4.4, -2.4}});
        break;
    case kEqHighCut12:
    case kEqHighCut24:
    case kEqHighCut48:
        path({{-4.4, -2.4}, {2.8, -2.4}, {-4.4, 2.4}});
        break;
    case kEqNotch:
        c.strokeArc(cx, cy - 1.6, 4.4, 20, 160, col, w);
        break;
    case kEqBandPass:
        c.strokeArc(cx, cy + 1.6, 4.4, 200, 340, col, w);
        c.strokeArc(cx, cy - 1.6, 4.4, 20, 160, col, w);
        break;
    case kEqTilt:
        path({{-4.4, 2.2}, {-1, 0.4}, {4.4, -2.2}});
        break;
    // Types without a glyph, such as kEqAllPass, leave the handle's centre empty.
    default:
        break;
    }
}

void PaintEqHandle(ui::Canvas& c, const EqViewModel& m, int32_t band)
{
    const int32_t b = std::clamp(band, 0, 7);
    const BandSetting& s = m.bands[b];
    const Color& col = EqBandColor(b);
    const double hx = EqFreqToX(s.freqHz), hy = EqGainToY(m, b);
    const int32_t a = s.on ? 255 : 102;
    const bool selected = band == m.selectedBand;
    const double core = selected ? 9.5 : 8;
    const double ring = selected ? 2.8 : 2.4;
    // The selected band's delete mark and Q button (a band that is off has neither).
    const EqHandleMarks marks = EqHandleMarksOf(m, b);
    // Stays empty when no mark is drawn, so the dynamics text further down can test it without
    // repeating these conditions.
    const EqRect del = selected && s.on ? marks.deleteMark : EqRect{};
    if (selected) {
        c.fillCircle(hx, hy, 16, WithAlpha(col, 25));
        c.strokeCircle(hx, hy, 16, WithAlpha(col, 127), 1);
        if (s.on) {
            const double dx = del.x + 9, dy = del.y + 9;
            c.fillCircle(dx, dy, 8, Color{15, 20, 28, 245});
            c.strokeCircle(dx, dy, 8, WithAlpha(kGold, 191), 1.2);
            c.line(dx - 3.4, dy - 3.4, dx + 3.4, dy + 3.4, kGold, 1.5);
            c.line(dx - 3.4, dy + 3.4, dx + 3.4, dy - 3.4, kGold, 1.5);
            const EqRect& q = marks.qRing;
            const double qx = q.x + 6.5, qy = q.y + 6.5, side = marks.left ? -1 : 1;
            // Six dashes of 3 units run from 8 to 41 units beside the handle and stop short of the
            // Q button at 45.5.
            for (int i = 0; i < 6; ++i)
                c.line(hx + side * (8 + 6 * i), qy, hx + side * (11 + 6 * i), qy, WithAlpha(col, 140), 1);
            c.fillRoundRect(q.x, q.y, q.w, q.h, 3, Color{11, 15, 21, 235});
            c.strokeRoundRect(q.x, q.y, q.w, q.h, 3, WithAlpha(col, 216), 1.2);
            c.fillCircle(qx, qy, 2, WithAlpha(col, a));
        }
    } else if (m.hoverBand == band && m.hoverKind == 1) {
        c.fillCircle(hx, hy, 14, WithAlpha(col, 15));
    }
    // The opaque core has to follow the halo and precede the ring and the glyph, which it would
    // otherwise cover.
    c.fillCircle(hx, hy, core, Color{10, 14, 19, 255});
    if (s.on) {
        c.strokeCircle(hx, hy, core, WithAlpha(col, a), ring);
    } else {
        // Arcs of 30 degrees with equal gaps give a band that is off a dashed ring.
        for (int k = 0; k < 6; ++k)
            c.strokeArc(hx, hy, core, 60.0 * k, 60.0 * k + 30, WithAlpha(col, 178), 2);
    }
    PaintEqTypeGlyph(c, s.type, hx, hy, WithAlpha(col, s.on ? 255 : 178));
    if (!s.on || !s.dynOn)
        return;
    const double w = m.metersValid ? Clamp(m.meters.dynGainDb[b], -200, 200) : 0.0;
    // The share of the dynamics range in use, capped at 1; the minimum divisor of 1 avoids
    // dividing by zero. A gain of -6 with range 12 gives 0.5, so the arrow is 7 + 14 * 0.5 = 14
    // units long.
    const double amount = std::min(std::fabs(w) / std::max(Clamp(s.dynRangeDb, 0, 200), 1.0), 1.0);
    const double top = hy + core + 4, bottom = top + 7 + 14 * amount;
    const Color arrow = WithAlpha(col, 242);
    c.line(hx, top, hx, bottom, arrow, 1.8);
    c.line(hx - 4.5, bottom - 5, hx, bottom, arrow, 1.8);
    c.line(hx + 4.5, bottom - 5, hx, bottom, arrow, 1.8);
    c.fillRoundRect(hx - 7.5, top - 16, 15, 12.5, 2.5, Color{11, 15, 21, 240});
    c.text("D", hx - 7.5, top - 15, 15, 11, cui::kAlignCenter, 8.5, true, WithAlpha(col, a));
    // Leaves the number out up to 2 percent of the range, which is 0.24 dB at range 12.
    if (amount > 0.02) {
        // Under the delete mark when that sits below the handle.
        double ty = bottom - 6;
        // For a selected handle at y 60 the mark spans 69 to 87; text at y 80 would cross it and
        // moves to 88.
        if (!del.empty() && EqRect{hx + 6, ty, 44, 12}.overlaps(del))
            ty = del.y + del.h + 1;
        c.text(Printf("%.1f", w), hx + 6, ty, 44, 12, cui::kAlignLeft, 8.5, false, arrow);
    }
}

void PaintEq(ui::Canvas& c, const EqViewModel& m, const EqCommandState& commands)
{
    const EqBandDesigns designs = DesignEqBands(m);
    c.fillRect(0, 0, 1180, 700, kBackground);
    PaintEqGraph(c, m);
    PaintEqSpectrum(c, m);
    PaintBandCurves(c, m, designs);
    PaintSumCurve(c, m, designs);
    PaintPointerReadout(c, m, designs);
    // PaintEqHandle clamps its band for the lookup but compares the raw value with the selection,
    // so calling it with -1 would draw band 0 as selected. This check prevents that.
    const bool hasSelection = m.selectedBand >= 0 && m.selectedBand <= 7;
    // Bands that are off go first, so an enabled handle covers a disabled one in the same place;
    // the selected handle then goes over both.
    for (bool on : {false, true})
        for (int32_t b = 0; b < 8; ++b)
            if (m.bands[b].on == on && b != m.selectedBand)
                PaintEqHandle(c, m, b);
    if (hasSelection)
        PaintEqHandle(c, m, m.selectedBand);
    // From here on, the painters draw over the graph and the handles, so moving one of them up
    // would let handles cover it.
    PaintEqBandEditor(c, m);
    PaintEqMeters(c, m);
    PaintEqHeader(c, m, commands);
    PaintEqBottomStrip(c, m);
}

}  // namespace qelmar::eq
