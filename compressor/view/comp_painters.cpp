/*
 * Draws the compressor's 1180 by 700 panel onto a canvas from a view model that it reads but does
 * not change. CompPaintMain's counterpart here, PaintCompMain, lays the background and then works
 * from header to footer, so later shapes cover earlier ones. Grid, curves and markers share the
 * same decibel and frequency mappings, which keeps them aligned when values move. Meter peaks pass
 * through Level, and -120 dB stands in for them while the model has no meters.
 */
#include "compressor/view/comp_painters.h"

#include "compressor/comp_engine.h"
#include "framework/dsp_math.h"
#include "framework/number_text.h"
#include "framework/ui/palette.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qelmar::compressor {

using cui::Color;
using cui::Point;
using namespace palette;

namespace {

const Color kDim{104, 116, 132, 255};
const Color kBandFill{11, 14, 19, 255};

// Angles are in radians with y pointing down: the knob starts at 135 degrees, lower left, and
// turns clockwise through 270 degrees to the lower right.
constexpr double kKnobStart = 3.0 * kPi / 4.0;
constexpr double kKnobSweep = 3.0 * kPi / 2.0;
// Width of the filter plot's frequency axis in decades, from 10 Hz to 2000 Hz.
constexpr double kLog10Of200 = 2.3010299956639813;
// The plot is 806 wide, so 220 history points with 219 gaps span it exactly.
constexpr double kGrSpacing = 806.0 / 219.0;

// CompTransferX and CompTransferY carry the same frame as literal numbers, so both places must
// change together.
constexpr double kPlotLeft = 76, kPlotRight = 882, kPlotTop = 78, kPlotBottom = 378;

void Text(cui::Canvas& c, const std::string& s, double x, double y, double w, double h, double size, bool bold,
          int32_t align, const Color& color)
{
    c.text(s, x, y, w, h, align, size, bold, color);
}

// Levels that are not numbers are drawn as silence.
double Level(double db)
{
    // Positive infinity also becomes -120, so it gives an empty bar and not a full one.
    return std::isfinite(db) ? db : -120.0;
}

std::string Fixed(double v, int precision)
{
    char buf[64];
    FormatFixed(buf, sizeof buf, v, precision);
    return buf;
}

// "%+.*f"
std::string Signed(double v, int precision)
{
    std::string s = Fixed(v, precision);
    // The sign is decided from the formatted text, so a plus is added exactly when no minus is
    // there. Zero reads "+0.0" at one decimal.
    if (s.empty() || s[0] != '-')
        s.insert(s.begin(), '+');
    return s;
}

std::string IntText(int v)
{
    return std::to_string(v);
}

double Curve(const CompViewModel& m, double input)
{
    const double t = m.values[kCompThreshold], w = m.values[kCompKnee];
    // A ratio below 1 is raised to 1. With the constant as the first argument, a NaN ratio also
    // gives 1.
    const double r = std::max(1.0, m.values[kCompRatio]);
    // Makeup is added before the clamp, so a curve result of -4 dB with 6 dB of makeup is drawn at
    // 0 and stays inside the plot.
    return Clamp(CompStaticCurveDb(input, t, w, r) + m.values[kCompMakeup], -60.0, 0.0);
}

const Color& PeakColor(double db, const Color& quiet)
{
    // Callers choose the quiet colour. The -120 used without meters falls on that side.
    return db > -59.0 ? kNearWhite : quiet;
}

void PaintHeader(cui::Canvas& c, const CompViewModel& m)
{
    if (m.hasLogo)
        c.logo(16, 8, 26, 28);
    Text(c, "ضاغط", 52, 3, 200, 20, 15, true, cui::kAlignLeft, kGold);
    Text(c, "Qelmar Compressor", 52, 22, 300, 14, 9, false, cui::kAlignLeft, kGrey);
    PaintCompPresetList(c, m.presetMenu);

    const CompRect& ab = kCompABRect;
    c.fillRect(ab.x, ab.y, ab.w, ab.h, kButtonOff);
    c.strokeRect(ab.x, ab.y, ab.w, ab.h, kBorder, 1);
    Text(c, "A/B", ab.x, 17, ab.w, 16, 10, false, cui::kAlignCenter, kLightGrey);

    const CompRect& by = kCompBypassRect;
    if (!m.bypass) {
        c.fillRect(by.x, by.y, by.w, by.h, kGold);
        c.strokeRect(by.x, by.y, by.w, by.h, kGold, 1);
        Text(c, "تشغيل", by.x, 16.75, by.w, 16.5, 10.5, true, cui::kAlignCenter, kInk);
    } else {
        c.fillRect(by.x, by.y, by.w, by.h, kButtonOff);
        c.strokeRect(by.x, by.y, by.w, by.h, kBorder, 1);
        Text(c, "مكتوم", by.x, 16.75, by.w, 16.5, 10.5, false, cui::kAlignCenter, kLightGrey);
    }
    c.line(0, 44, 1180, 44, kBorder, 1);
}

void PaintGrHistory(cui::Canvas& c, const std::vector<float>& history)
{
    // One entry cannot form a line segment, so nothing is drawn below two.
    const size_t n = history.size();
    if (n < 2)
        return;
    std::vector<double> x(n), depth(n);
    for (size_t i = 0; i < n; ++i) {
        // The newest entry is last and sits on the right edge; older ones step left from it. A
        // short history leaves the left part of the plot empty.
        x[i] = kPlotRight - static_cast<double>(n - 1 - i) * kGrSpacing;
        // Reduction hangs down from the top edge, 24 dB reaching 165 pixels; 12 dB gives 82.5.
        depth[i] = Clamp(history[i], 0.0, 24.0) * 165.0 / 24.0;
    }
    // The fills get their own pass before the outline, so no translucent column covers the line.
    for (size_t i = 0; i < n; ++i) {
        if (history[i] > 0.05f)
            c.fillRect(x[i] - kGrSpacing / 2, kPlotTop, kGrSpacing + 1, depth[i], Color{217, 83, 79, 34});
    }
    std::vector<Point> seg(2);
    for (size_t i = 1; i < n; ++i) {
        seg[0] = Point{x[i - 1], kPlotTop + depth[i - 1]};
        seg[1] = Point{x[i], kPlotTop + depth[i]};
        c.polyline(seg, Color{228, 96, 88, 255}, 1.6);
    }
}

void PaintTransferPanel(cui::Canvas& c, const CompViewModel& m)
{
    c.fillRect(20, 48, 1140, 380, Color{10, 13, 18, 255});
    cui::StrokeRoundRect(c, 20, 48, 1140, 380, 6, kPanelEdge, 1);
    Text(c, "منحنى التحويل", 76, 56, 130, 15, 11.5, true, cui::kAlignLeft, kGold);
    Text(c, "TRANSFER", 162, 59, 90, 12, 7.5, false, cui::kAlignLeft, Color{150, 128, 70, 255});
    Text(c, "التخفيض", 286, 56, 80, 15, 11.5, true, cui::kAlignLeft, Color{226, 120, 110, 255});
    Text(c, "GAIN REDUCTION", 342, 59, 120, 12, 7.5, false, cui::kAlignLeft, Color{150, 100, 90, 255});

    // The figure turns red above 0.05 dB, about where one decimal starts to show 0.1.
    const double gr = m.values[kCompGainReduction];
    Text(c, Fixed(gr, 1) + " dB", 792, 54, 90, 18, 14, true, cui::kAlignRight,
         gr > 0.05 ? Color{232, 96, 88, 255} : kLightGrey);

    for (int d = -60; d <= 0; d += 12) {
        const Color& col = d == 0 ? Color{43, 53, 66, 255} : kBorder;
        const double gx = CompTransferX(d), gy = CompTransferY(d);
        c.line(gx, kPlotTop, gx, kPlotBottom, col, 1);
        c.line(kPlotLeft, gy, kPlotRight, gy, col, 1);
        Text(c, IntText(d), gx - 16, 384, 32, 12, 9, false, cui::kAlignCenter, kGrey);
        // The 0 dB label is left off the vertical axis but kept on the horizontal one.
        if (d != 0)
            Text(c, IntText(d), 36, gy - 7, 34, 12, 9, false, cui::kAlignRight, kGrey);
    }
    Text(c, "دخول dBFS", 790, 384, 92, 12, 8.5, false, cui::kAlignRight, kGrey);

    PaintGrHistory(c, m.grHistory);

    const double t = m.values[kCompThreshold], w = m.values[kCompKnee];
    // The band is centred on the threshold and cut at the plot edges. A threshold of -18 with a
    // knee of 6 shades -21 to -15 dB, about 81 pixels. Knees up to 0.2 dB, under 3 pixels wide,
    // are not shaded.
    if (w > 0.2) {
        const double left = t - w / 2 <= -60 ? kPlotLeft : CompTransferX(t - w / 2);
        const double right = t + w / 2 >= 0 ? kPlotRight : CompTransferX(t + w / 2);
        c.fillRect(left, kPlotTop, right - left, kPlotBottom - kPlotTop, Color{232, 196, 106, 26});
    }
    c.line(CompTransferX(t), kPlotTop, CompTransferX(t), kPlotBottom, kDarkGold, 1.5);

    std::vector<Point> curve(201);
    // 201 points in steps of 0.3 dB run from -60 to 0, so both ends of the curve meet the plot
    // edges.
    for (int i = 0; i <= 200; ++i) {
        const double in = -60.0 + 0.3 * i;
        curve[static_cast<size_t>(i)] = Point{CompTransferX(in), CompTransferY(Curve(m, in))};
    }
    c.polyline(curve, m.bypass ? kMuted : kGold, 2.6);
    // The diagonal marks output equal to input, as a reference for reading the curve.
    c.line(kPlotLeft, kPlotBottom, kPlotRight, kPlotTop, Color{40, 48, 60, 255}, 1);

    const double inPeak = Level(m.meterCopy.inputPeakDb);
    if (m.haveMeters && inPeak > -59.0) {
        // Input above 0 dB is held at the right edge.
        const double xin = std::min(inPeak, 0.0);
        // The height comes from the curve and not from the output meter, so the dot sits on the
        // drawn line even when the measured output differs.
        const double yout = Curve(m, xin);
        const double px = CompTransferX(xin), py = CompTransferY(yout);
        for (double y = kPlotTop; y < kPlotBottom; y += 7)
            c.line(px, y, px, std::min(y + 3.5, kPlotBottom), Color{242, 212, 137, 110}, 1);
        c.line(kPlotLeft, py, kPlotRight, py, Color{232, 196, 106, 40}, 1);
        c.fillCircle(px, py, 5, kPaleGold);
        Text(c, Fixed(yout, 1) + " dB", px + 9, py - 16, 70, 13, 10, true, cui::kAlignLeft, kPaleGold);
    }

    const double outPeak = m.haveMeters ? Level(m.meterCopy.outputPeakDb) : -120.0;
    const double held = m.haveMeters ? Level(m.meterCopy.heldOutputPeakDb) : -120.0;
    // The input bar gets -120 as its hold level, which keeps the hold mark hidden.
    PaintCompLevelMeter(c, 984, 78, 26, 300, m.haveMeters ? inPeak : -120.0, -120.0, "دخل", "IN");
    PaintCompLevelMeter(c, 1024, 78, 26, 300, outPeak, held, "خرج", "OUT");
    for (int n = 0; n >= -48; n -= 6) {
        // This repeats the bar's own scale, 48 dB over 300 pixels from y 78: -24 dB lands at 228.
        // Moving or resizing the meters means changing it too.
        const double y = 78 + (1 - (n + 48) / 48.0) * 300;
        Text(c, IntText(n), 1058, y - 6, 34, 12, 8.5, false, cui::kAlignLeft, kGrey);
        c.line(1054, y, 1057, y, kBorder, 1);
    }
    Text(c, Signed(outPeak, 1), 978, 54, 120, 18, 12, true, cui::kAlignRight, PeakColor(outPeak, kLightGrey));
}

void PaintKnobBand(cui::Canvas& c, const CompViewModel& m)
{
    c.fillRect(0, kCompKnobBandY, 1180, kCompKnobBandH, kBandFill);
    c.line(0, kCompKnobBandY, 1180, kCompKnobBandY, kBorder, 1);
    for (int32_t slot = 0; slot < 6; ++slot) {
        const CompRect cell = CompBandKnobCell(slot);
        PaintCompKnob(c, m, kCompBandKnobs[slot], cell.x + cell.w / 2, 486, 31, cell.w, true, true);
    }
}

void PaintBottomRow(cui::Canvas& c, const CompViewModel& m)
{
    c.fillRect(0, kCompSmallCellY, 1180, 62, Color{9, 12, 17, 255});
    c.line(0, kCompSmallCellY, 1180, kCompSmallCellY, kBorder, 1);
    for (int32_t slot = 0; slot < 3; ++slot) {
        const CompRect cell = CompSmallKnobCell(slot);
        PaintCompKnobCell(c, m, kCompSmallKnobs[slot], cell.x, cell.y);
    }

    const bool ext = m.extSidechain;
    const CompRect& sw = kCompSidechainSwitchRect;
    cui::FillRoundRect(c, sw.x, sw.y, sw.w, sw.h, 3, ext ? kGold : Color{19, 25, 33, 255});
    cui::StrokeRoundRect(c, sw.x, sw.y, sw.w, sw.h, 3, ext ? kGold : kBorder, 1);
    Text(c, "مدخل جانبي", sw.x, 607, sw.w, 13, 9.5, true, cui::kAlignCenter, ext ? kInk : kLightGrey);
    Text(c, "SIDE CHAIN", sw.x, 619, sw.w, 11, 6.5, false, cui::kAlignCenter, ext ? Color{30, 34, 40, 255} : kDim);
    Text(c, ext ? "خارجي" : "داخلي", 735, 610, 60, 14, 10, true, cui::kAlignLeft, ext ? kGold : kNearWhite);

    // Sidechain filter plot.
    c.fillRect(820, 590, 320, 58, kBandFill);
    cui::StrokeRoundRect(c, 820, 590, 320, 58, 4, kPanelEdge, 1);
    Text(c, "فلتر المدخل الجانبي", 828, 593, 150, 13, 9.5, true, cui::kAlignLeft, kGold);
    Text(c, "SC FILTER", 942, 594, 90, 11, 6.5, false, cui::kAlignLeft, Color{150, 128, 70, 255});
    for (double f : {20.0, 50.0, 100.0, 500.0, 1000.0})
        c.line(CompFilterX(f), 608, CompFilterX(f), 642, Color{24, 30, 38, 255}, 1);
    for (int k = 0; k < 4; ++k) {
        const double y = 608 + k * 34.0 / 3.0;
        c.line(826, y, 1134, y, Color{34, 41, 51, 255}, 1);
    }
    const double fc = std::max(m.values[kCompScHpf], 20.0);  // NaN reads 20
    std::vector<Point> pts;
    pts.reserve(123);
    for (int i = 0; i <= 120; ++i) {
        // Frequencies are spaced evenly on the logarithmic axis, from 10 Hz at i = 0 through about
        // 141 Hz at i = 60 to 2000 Hz at i = 120.
        const double f = std::pow(10.0, 1.0 + i * kLog10Of200 / 120.0);
        // First-order high-pass response: at f = fc the gain is 0.707, about -3 dB. The floor of
        // 1e-6 keeps the logarithm away from zero.
        const double level = std::min(0.0, GainToDb(std::max(1e-6, f / std::sqrt(f * f + fc * fc))));
        pts.push_back(Point{CompFilterX(f), CompFilterY(level)});
    }
    // Two corner points carry the stroke down the right edge and back along the bottom; with the
    // 121 curve points they make up the 123 reserved.
    pts.push_back(Point{1134, 642});
    pts.push_back(Point{826, 642});
    c.polyline(pts, m.bypass ? kMuted : kGold, 2);
    const double mx = CompFilterX(fc);
    c.line(mx, 608, mx, 642, Color{232, 196, 106, 60}, 1);
    // The fixed height equals CompFilterY(-3), 642 - 33 * 34 / 36, so the dot rides on the curve
    // at its cutoff. It must follow any change to that mapping.
    c.fillCircle(mx, 610.8333333333334, 4.5, kGold);
    const std::string fcText = fc >= 1000 ? Fixed(fc / 1000, 1) + " kHz" : Fixed(fc, 0) + " Hz";
    Text(c, fcText, 828, 633, 70, 12, 8.5, true, cui::kAlignLeft, kGold);
    // Both labels are 16 wide and centred on CompFilterX of their frequency: 20 Hz maps to 866.29,
    // less 8 gives 858.29.
    Text(c, "20", 858.29, 643, 16, 10, 7, false, cui::kAlignCenter, kGrey);
    Text(c, "1k", 1085.71, 643, 16, 10, 7, false, cui::kAlignCenter, kGrey);
}

void PaintFooter(cui::Canvas& c, const CompViewModel& m)
{
    c.line(0, 652, 1180, 652, kBorder, 1);
    Text(c, "Qelmar Compressor", 36, 662, 200, 14, 9, false, cui::kAlignLeft, kGrey);
    const double in = m.haveMeters ? Level(m.meterCopy.inputPeakDb) : -120.0;
    const double out = m.haveMeters ? Level(m.meterCopy.outputPeakDb) : -120.0;
    const double held = m.haveMeters ? Level(m.meterCopy.heldOutputPeakDb) : -120.0;
    const struct {
        const char* caption;
        double cx, cw, vx, value;
    } pairs[] = {{"دخل", 300, 40, 340, in}, {"خرج", 450, 40, 490, out}, {"ذروة", 610, 44, 654, held}};
    // Without meters the three readings show -120.0 dB in the quiet grey.
    for (const auto& p : pairs) {
        Text(c, p.caption, p.cx, 662, p.cw, 14, 9.5, false, cui::kAlignLeft, kLightGrey);
        Text(c, Signed(p.value, 1) + " dB", p.vx, 660, 90, 16, 11, true, cui::kAlignLeft, PeakColor(p.value, kGrey));
    }
    Text(c, "v1.1.1", 1060, 662, 84, 14, 9, false, cui::kAlignRight, kGrey);
}

}  // namespace

double CompTransferX(double db)
{
    // Linear, with -60 dB at 76 and 0 dB at 882. Nothing is clamped, so callers bound the level if
    // it must stay in the plot.
    return 76.0 + (db + 60.0) * 806.0 / 60.0;
}

double CompTransferY(double db)
{
    // Louder is higher: 0 dB maps to 78 and -60 dB to 378, again without a clamp.
    return 78.0 + (1.0 - (db + 60.0) / 60.0) * 300.0;
}

double CompFilterX(double hz)
{
    // 10 Hz maps to 826 and 2000 Hz to 1134; 100 Hz falls near 960. The input must be above zero
    // for the logarithm.
    return 826.0 + 308.0 * (std::log10(hz) - 1.0) / kLog10Of200;
}

double CompFilterY(double db)
{
    // Levels under -36 dB rest on the bottom line at 642, while 0 dB maps to 608 and -18 dB to
    // 625.
    return 642.0 - (std::max(db, -36.0) + 36.0) * 34.0 / 36.0;
}

const char* CompArabicCaption(int32_t id)
{
    // Entries are looked up by parameter id, so their order must follow the ids. An id outside 0
    // to 9 gets the mix caption, here and in the English table.
    static const char* const kArabic[] = {"العتبة",  "النسبة", "الهجوم",     "التحرر", "الركبة",
                                          "التعويض", "المزج",  "فلتر جانبي", "المزج",  "الربط"};
    return id >= 0 && id <= 9 ? kArabic[id] : "المزج";
}

const char* CompEnglishCaption(int32_t id)
{
    static const char* const kEnglish[] = {"THRESHOLD", "RATIO", "ATTACK", "RELEASE", "KNEE",
                                           "MAKEUP",    "MIX",   "SC HPF", "MIX",     "LINK"};
    return id >= 0 && id <= 9 ? kEnglish[id] : "MIX";
}

std::string FormatCompValue(int32_t id, double x)
{
    // Precision and unit follow the size of the value: a ratio of 4 reads "4.00 : 1" and 12 reads
    // "12.0 : 1"; a time of 5 reads "5.00 ms", 250 reads "250 ms" and 1500 reads "1.50 s".
    switch (id) {
    case kCompRatio:
        if (x >= 99.5)
            return "inf : 1";
        return Fixed(x, x >= 10 ? 1 : 2) + " : 1";
    case kCompAttack:
    case kCompRelease:
        if (x >= 1000)
            return Fixed(x / 1000, 2) + " s";
        return x < 10 ? Fixed(x, 2) + " ms" : Fixed(x, 0) + " ms";
    case kCompMakeup:
        return Signed(x, 1) + " dB";
    case kCompThreshold:
    case kCompKnee:
        return Fixed(x, 1) + " dB";
    default:
        break;
    }
    // This check must come before the table lookup, since an unknown id would index outside
    // kCompParams.
    if (id < 0 || id >= kCompParamCount)
        return Fixed(x, 0);
    return Fixed(x, kCompParams[id].precision) + kCompParams[id].unit;
}

void PaintCompKnobArc(cui::Canvas& canvas, double cx, double cy, double r, double a0, double a1, const Color& color,
                      double width)
{
    // The arc lies 6 pixels outside the knob body, inside the tick marks that begin at r + 9.
    cui::StrokeKnobArc(canvas, cx, cy, r + 6, a0, a1, 56, cui::AngleUnit::Radians, color, width);
}

void PaintCompKnob(cui::Canvas& c, const CompViewModel& m, int32_t id, double cx, double cy, double r, double cellWidth,
                   bool withCaptions, bool withBadge)
{
    // An id outside the parameter range is drawn with value 0 instead of reading past the array.
    const double value = id >= 0 && id < kCompParamCount ? m.values[id] : 0.0;
    const double n = CompModelNormalized(id, value);
    const double s = n * kKnobSweep;

    // 21 ticks stand 13.5 degrees apart, every fifth one longer and thicker.
    for (int u = 0; u <= 20; ++u) {
        const double offset = u * kKnobSweep / 20.0;
        const double a = kKnobStart + offset;
        const bool major = u % 5 == 0;
        const double outer = r + (major ? 15 : 12);
        // The small tolerance lights a tick that lies exactly at the value despite rounding. At
        // half travel, ticks 0 to 10 are gold.
        c.line(cx + (r + 9) * std::cos(a), cy + (r + 9) * std::sin(a), cx + outer * std::cos(a),
               cy + outer * std::sin(a), offset <= s + 1e-6 ? kDarkGold : kBorder, major ? 1.6 : 1.0);
    }
    c.fillCircle(cx, cy, r, Color{16, 21, 29, 255});
    c.strokeCircle(cx, cy, r, kBorder, 1.5);
    // The full track goes down first, then the gold part up to the value covers it.
    PaintCompKnobArc(c, cx, cy, r, kKnobStart, kKnobStart + kKnobSweep, kBorder, 3);
    PaintCompKnobArc(c, cx, cy, r, kKnobStart, kKnobStart + s, kGold, 3.5);
    const double a = kKnobStart + s;
    c.line(cx + 0.4 * r * std::cos(a), cy + 0.4 * r * std::sin(a), cx + (r - 4) * std::cos(a),
           cy + (r - 4) * std::sin(a), kNearWhite, 2.5);

    if (withCaptions) {
        const double w = cellWidth - 4;
        Text(c, CompArabicCaption(id), cx - w / 2, cy + r + 16, w, 15, 11, true, cui::kAlignCenter, kGold);
        Text(c, CompEnglishCaption(id), cx - w / 2, cy + r + 31, w, 13, 8, false, cui::kAlignCenter, kDim);
    }
    if (withBadge) {
        cui::FillRoundRect(c, cx - 48, cy + r + 46, 96, 20, 3, Color{17, 22, 30, 255});
        Text(c, FormatCompValue(id, value), cx - 46, cy + r + 49, 92, 15, 11.5, true, cui::kAlignCenter, kNearWhite);
    }
}

void PaintCompKnobCell(cui::Canvas& c, const CompViewModel& m, int32_t id, double x, double y)
{
    // Captions and badge are off because the text goes to the right of the knob, so the width of
    // 60 has no effect. The longest ticks reach x + 52, where the text begins.
    PaintCompKnob(c, m, id, x + 22, y + 31, 15, 60, false, false);
    const double value = id >= 0 && id < kCompParamCount ? m.values[id] : 0.0;
    Text(c, CompArabicCaption(id), x + 52, y + 8, 120, 14, 10, true, cui::kAlignLeft, kGold);
    Text(c, CompEnglishCaption(id), x + 52, y + 21, 120, 12, 7, false, cui::kAlignLeft, kDim);
    Text(c, FormatCompValue(id, value), x + 52, y + 33, 120, 14, 11, true, cui::kAlignLeft, kNearWhite);
}

void PaintCompLevelMeter(cui::Canvas& c, double x, double y, double w, double h, double levelDb, double holdDb,
                         const std::string& arabic, const std::string& english)
{
    Text(c, arabic, x - 2, y + h + 8, w + 4, 13, 8.5, false, cui::kAlignCenter, kLightGrey);
    Text(c, english, x - 2, y + h + 20, w + 4, 11, 6.5, false, cui::kAlignCenter, kDim);
    c.fillRect(x, y, w, h, kBandFill);
    // The captions above are still drawn, but a zero, negative or NaN height stops before the
    // division by h.
    if (!(h > 0))
        return;
    const double v = Level(levelDb);
    // The bar covers -48 to 0 dB: -24 dB fills half, and levels beyond either end are held there.
    const double filled = h * Clamp((v + 48) / 48, 0.0, 1.0);
    for (double o = 0; o < filled; o += 2) {
        const double slice = std::min(2.0, filled - o);
        // Colour follows the slice's place on the scale, not the current level, so a loud bar
        // stays green at the bottom, turns amber from -12 dB and red from -3 dB.
        const double t = o / h * 48 - 48;
        const Color col = t >= -3    ? Color{226, 74, 66, 255}
                          : t >= -12 ? Color{232, 190, 70, 255}
                                     : Color{74, 190, 118, 255};
        c.fillRect(x, y + h - o - slice, w, slice, col);
    }
    const double hold = Level(holdDb);
    // Holds at or below -47 dB are hidden, which covers the -120 passed for no hold.
    if (hold > -47) {
        // A hold above 0 dB sits at the top of the bar.
        const double frac = std::min((hold + 48) / 48, 1.0);
        c.fillRect(x, y + h - h * frac - 1, w, 2, Color{245, 222, 152, 255});
    }
    // The bar is already full at 0 dB, so this strip at the top is what shows a level above it.
    if (v > 0)
        c.fillRect(x, y, w, 4, Color{255, 60, 52, 255});
}

void PaintCompPresetList(cui::Canvas& c, const PresetMenuState& menu)
{
    PaintPresetList(c, CompPresetLayout(), menu);
}

void PaintCompMain(cui::Canvas& canvas, const CompViewModel& model)
{
    // The background covers the whole panel and must come first, or it would erase the other
    // parts.
    canvas.fillRect(0, 0, 1180, 700, kBackground);
    PaintHeader(canvas, model);
    PaintTransferPanel(canvas, model);
    PaintKnobBand(canvas, model);
    PaintBottomRow(canvas, model);
    PaintFooter(canvas, model);
}

}  // namespace qelmar::compressor
