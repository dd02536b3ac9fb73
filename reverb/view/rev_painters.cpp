#include "reverb/view/rev_painters.h"

#include "framework/dsp_math.h"
#include "framework/ui/palette.h"

#include "reverb/reverb_engine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace qelmar::reverb {

using cui::Color;
using cui::Point;

namespace {

using namespace palette;

constexpr Color kOnFill{26, 22, 12, 255};
constexpr Color kOffFill{13, 16, 21, 255};
// Decay multiplier per room model, indexed by the clamped model number in RevShownDecaySeconds.
// That clamp's upper limit of 13 must change with the length of this table.
constexpr double kRoomDecay[14] = {0.55, 0.65, 0.75, 0.88, 1.0, 1.1, 1.22, 1.35, 1.5, 1.65, 1.85, 2.05, 2.3, 2.6};

// The plot spans x 90 to 1036 and y 242 to 630, with y growing downwards. The width of 946 is
// written out in RevFreqX and CurveFreq, and the grid lines repeat these edges as literals, so
// moving an edge means changing those too.
constexpr double kPlotLeft = 90;
constexpr double kPlotRight = 1036;
constexpr double kPlotBottom = 630;
constexpr double kPlotHeight = 388;

int Rounded(double v)
{
    return static_cast<int>(v + 0.5);
}

// Reads a plain value without a bounds check, so the id must be a valid index into the model's
// values.
double V(const RevViewModel& s, int id)
{
    return s.values[id];
}

bool On(const RevViewModel& s, int id)
{
    return s.values[id] > 0.5;
}

// A band occupies five consecutive parameters, and the kRevBand offsets select one of them. Band 2
// therefore starts 10 ids after the first id of its equalizer.
int BandFirst(bool decay, int band)
{
    return (decay ? kRevDecayEqFirst : kRevPostEqFirst) + 5 * band;
}

// Converts a decay band's percentage to the dB gain used for its filter design: 40 becomes 5 dB,
// and anything from 96 upwards stays at 12 dB.
double DecayDesignGain(double pct)
{
    return std::clamp(pct * 0.125, -12.0, 12.0);
}

// Spaces the analyzer centres evenly on a log scale, from 30 Hz at bin 0 to 18000 Hz at bin 127.
// The divisor ties this to 128 bins.
double AnalyzerCentre(int j)
{
    return 30.0 * std::pow(600.0, j / 127.0);
}

// Inverse of RevFreqX inside the plot: x 90 gives 20 Hz, the middle at 563 gives about 632 Hz and
// 1036 gives 20000 Hz. Changing one function without the other would shift the curves against the
// grid.
double CurveFreq(double x)
{
    return 20.0 * std::pow(1000.0, (x - kPlotLeft) / 946.0);
}

void SwitchBox(cui::Canvas& c, double x, double y, double w, double h, double radius, bool on)
{
    cui::FillRoundRect(c, x, y, w, h, radius, on ? kOnFill : kOffFill);
    cui::StrokeRoundRect(c, x, y, w, h, radius, on ? kGold : kBorder, 1);
}

// Draws the pointer from radius r1 to r2 at the angle for n in 0 to 1. Because y grows downwards,
// 0 points to the lower left (135 degrees), 0.5 straight up (270) and 1 to the lower right (405),
// matching the ends of the knob arcs.
void KnobPointer(cui::Canvas& c, double cx, double cy, double n, double r1, double r2, double width)
{
    const double t = (135 + 270 * n) * kPi / 180;
    c.line(cx + r1 * std::cos(t), cy + r1 * std::sin(t), cx + r2 * std::cos(t), cy + r2 * std::sin(t), kNearWhite,
           width);
}

}  // namespace

// Places a frequency on the log axis. The clamp keeps the logarithm defined for zero or negative
// input, and a non-finite value lands on the left edge. 1000 Hz comes out near x 626.
double RevFreqX(double hz)
{
    const double f = std::isfinite(hz) ? std::clamp(hz, 20.0, 20000.0) : 20.0;
    return kPlotLeft + 946 * std::log(f / 20) / std::log(1000.0);
}

// Decay percentages use a log axis from 12 at the bottom to 200 at the top, so equal ratios take
// equal height. 100 % lands near y 338, and anything below 12 rests on the baseline.
double RevDecayY(double pct)
{
    const double p = std::isfinite(pct) ? std::clamp(pct, 12.0, 200.0) : 12.0;
    return kPlotBottom - kPlotHeight * std::log(p / 12) / std::log(200.0 / 12);
}

// The gain axis is linear and symmetric, covering 15 dB either way with range30 and 24 dB without
// it. 0 dB sits at y 436 in both ranges, which is also where a non-finite gain goes.
double RevGainY(double db, bool range30)
{
    const double r = range30 ? 15 : 24;
    const double g = std::isfinite(db) ? std::clamp(db, -r, r) : 0.0;
    return kPlotBottom - kPlotHeight * (g + r) / (2 * r);
}

double RevAnalyzerY(double level)
{
    const double m = std::isfinite(level) ? std::clamp(level, 0.0, 1.0) : 0.0;
    return kPlotBottom - kPlotHeight * m;
}

// Turns a plain value into a knob position from 0 to 1, by ratio for log rows and by difference
// for linear ones. The id indexes kRevParams unchecked. On a log row from 20 to 20000, a value of
// 632 sits at about 0.5.
double RevKnobPosition(int32_t id, double plain)
{
    const ParamRow& r = kRevParams[id];
    double n = 0;
    if (r.logScale)
        n = plain > 0 ? std::log(plain / r.min) / std::log(r.max / r.min) : 0;
    else
        n = (plain - r.min) / (r.max - r.min);
    // Also covers a row whose minimum equals its maximum: the division then yields a non-finite
    // result, and the knob rests at 0.
    return std::isfinite(n) ? std::clamp(n, 0.0, 1.0) : 0.0;
}

// Multiplies the decay rate as a fraction, the RT60 value, the room factor and the style factor. A
// rate of 100, an RT60 of 2, room model 4 (factor 1.0) and style 1 (factor 1.15) show 2.3 seconds.
double RevShownDecaySeconds(const RevViewModel& s)
{
    const int m = std::clamp(static_cast<int>(V(s, kRevRoomModel) + 0.5), 0, 13);
    const double style = V(s, kRevStyle);
    const double styleFactor = style > 1.5 ? 0.85 : style > 0.5 ? 1.15 : 1.0;
    return V(s, kRevDecayRate) / 100 * V(s, kRevRt60) * kRoomDecay[m] * styleFactor;
}

// Gives one band's response in dB at a frequency, by designing its filter and evaluating the
// transfer function there. Disabled or out-of-range bands return 0 dB, so callers can sum over all
// bands without testing them first. The filter is designed anew on each call, which matters in
// loops over many points.
double RevBandMagnitudeDb(const RevViewModel& s, bool decayBand, int band, double hz)
{
    if (band < 0 || band >= kRevBandCount)
        return 0;
    const int first = BandFirst(decayBand, band);
    if (V(s, first + kRevBandOn) < 0.5)
        return 0;
    const double gain = V(s, first + kRevBandGain);
    const double designGain = decayBand ? DecayDesignGain(gain) : gain;
    BiquadDesign d;
    DesignBiquad(d, Rounded(V(s, first + kRevBandType)), 48000, V(s, first + kRevBandFreq), designGain,
                 V(s, first + kRevBandQ));
    // The angle uses the same 48000 Hz as the design above; the two must agree or the curve would
    // shift in frequency.
    const double w = 2 * kPi * std::min(hz, 20000.0) / 48000;
    const double c1 = std::cos(w), c2 = std::cos(2 * w), s1 = std::sin(w), s2 = std::sin(2 * w);
    // Real and imaginary parts of numerator and denominator, with the leading denominator
    // coefficient taken as 1. The sign of both imaginary parts is flipped, which makes no
    // difference because they are only squared.
    const double nr = d.b0 + d.b1 * c1 + d.b2 * c2;
    const double ni = d.b1 * s1 + d.b2 * s2;
    const double dr = 1 + d.a1 * c1 + d.a2 * c2;
    const double di = d.a1 * s1 + d.a2 * s2;
    const double num = nr * nr + ni * ni;
    const double den = dr * dr + di * di;
    // The lower bounds prevent a division by zero and a logarithm of zero; a complete null reads
    // as -120 dB.
    return 20 * std::log10(std::max(std::sqrt(num / std::max(den, 1e-12)), 1e-6));
}

// The listed ids get a whole number with a fixed unit, whatever their table row says. Other valid
// ids use the precision and unit of their row, and ids outside the table get a bare whole number.
std::string FormatRevValue(int id, double v)
{
    switch (id) {
    case 7:
    case 14:
    case 16:
    case 18:
    case 19:
    case 20:
    case 21:
    case 22:
    case 25:
        return Printf("%.0f %%", v);
    case 2:
    case 27:
        return Printf("%.0f ms", v);
    default:
        break;
    }
    if (id < 0 || id >= kRevParamCount)
        return Printf("%.0f", v);
    char buf[40];
    // The unit follows the number directly, so any space between them has to be part of the unit
    // string. Text longer than the buffer is cut off.
    std::snprintf(buf, sizeof buf, "%.*f%s", static_cast<int>(kRevParams[id].precision), v, kRevParams[id].unit);
    return buf;
}

void PaintRevMain(cui::Canvas& c, const RevViewModel& s)
{
    c.fillRect(0, 0, 1180, 700, kBackground);
    if (s.hasLogo)
        c.logo(18, 8, 26, 28);
    c.text("ريفيرب", 54, 3, 140, 20, cui::kAlignLeft, 14.5, true, kGold);
    c.text("Qelmar Reverb", 54, 22, 150, 14, cui::kAlignLeft, 9, false, kGrey);
    PaintRevPresetList(c, s.presetMenu);

    cui::FillRoundRect(c, 678, 9, 26, 26, 6, s.menuOpen ? kOnFill : Color{20, 24, 31, 255});
    cui::StrokeRoundRect(c, 678, 9, 26, 26, 6, s.menuOpen ? kGold : kBorder, 1);
    for (double x : {684.0, 691.0, 698.0})
        c.fillCircle(x, 22, 1.7, s.menuOpen ? kGold : kLightGrey);

    cui::FillRoundRect(c, 1082, 9, 66, 26, 6, s.bypassOn ? Color{20, 24, 31, 255} : kGold);
    c.text(s.bypassOn ? "مكتوم" : "تشغيل", 1082, 14, 66, 14, cui::kAlignCenter, 10, !s.bypassOn,
           s.bypassOn ? kLightGrey : Color{12, 14, 18, 255});

    PaintRevControls(c, s);
    PaintRevEqPanels(c, s);
    PaintRevBottomBar(c, s);
    if (s.menuOpen)
        PaintRevSettingsMenu(c, s);
}

void PaintRevPresetList(cui::Canvas& c, const PresetMenuState& menu)
{
    PaintPresetList(c, RevPresetLayout(), menu);
}

void PaintRevKnob(cui::Canvas& c, const RevViewModel& s, int index)
{
    struct Knob {
        int id;
        double x;
        const char* arabic;
        const char* english;
    };
    // The columns are 95 apart in two groups of four, leaving the gap between x 355 and 800 for
    // the large dial.
    static const Knob kKnobs[8] = {
        {kRevPredelay, 70, "التأخير المسبق", "PRE-DELAY"},
        {kRevCharacter, 165, "الطابع", "CHARACTER"},
        {kRevThickness, 260, "الكثافة", "THICKNESS"},
        {kRevDistance, 355, "المسافة", "DISTANCE"},
        {kRevBrightness, 800, "السطوع", "BRIGHTNESS"},
        {kRevWidth, 895, "العرض", "WIDTH"},
        {kRevDucking, 990, "الخفض", "DUCKING"},
        {kRevMix, 1085, "المزج", "MIX"},
    };
    if (index < 0 || index > 7)
        return;
    const Knob& k = kKnobs[index];
    const double n = RevKnobPosition(k.id, V(s, k.id));
    c.fillCircle(k.x, 128, 26, kOffFill);
    cui::StrokeKnobArc(c, k.x, 128, 31, 135, 405, 44, cui::AngleUnit::Degrees, Color{30, 36, 45, 255}, 3);
    // Below this threshold, about one degree of the 270 degree sweep, the gold arc is left out and
    // only the pointer shows the minimum.
    if (n > 0.004)
        cui::StrokeKnobArc(c, k.x, 128, 31, 135, 135 + 270 * n, 44, cui::AngleUnit::Degrees, kGold, 3.4);
    KnobPointer(c, k.x, 128, n, 6, 22, 2);
    c.text(k.arabic, k.x - 56, 166, 112, 14, cui::kAlignCenter, 10.5, false, kLightGrey);
    c.text(k.english, k.x - 56, 180, 112, 11, cui::kAlignCenter, 7, false, Color{104, 116, 132, 255});
    c.text(FormatRevValue(k.id, V(s, k.id)), k.x - 56, 192, 112, 15, cui::kAlignCenter, 11.5, true, kNearWhite);
}

// Draws the large central dial and the small decay rate knob beside it. The large arc follows
// kRevSpace, while the number inside is the computed decay time, so the text can change when the
// arc doesn't.
void PaintRevDecayKnob(cui::Canvas& c, const RevViewModel& s)
{
    const double n = std::clamp(V(s, kRevSpace) / 100, 0.0, 1.0);
    cui::StrokeKnobArc(c, 590, 122, 74, 135, 405, 44, cui::AngleUnit::Degrees, Color{28, 34, 43, 255}, 6);
    if (n > 0.004)
        cui::StrokeKnobArc(c, 590, 122, 74, 135, 135 + 270 * n, 44, cui::AngleUnit::Degrees, kGold, 7);
    c.fillCircle(590, 122, 62, Color{11, 14, 19, 255});
    c.strokeCircle(590, 122, 61, Color{24, 29, 37, 255}, 1);
    c.text(Printf("%.2f s", RevShownDecaySeconds(s)), 500, 100, 180, 30, cui::kAlignCenter, 24, true, kGold);
    c.text("الفضاء", 500, 134, 180, 15, cui::kAlignCenter, 11, false, kLightGrey);
    c.text("SPACE", 500, 148, 180, 11, cui::kAlignCenter, 7, false, Color{104, 116, 132, 255});

    // Mark angles run up the left side and down the right, leaving gaps at the top and bottom. The
    // order of the entries decides which mark a room model lights.
    static const double kMarkAngles[8] = {150, 180, 210, 240, 300, 330, 0, 30};
    // Fourteen room models share eight marks, so model 9 lights the same mark as model 1. The
    // second modulo keeps the index between 0 and 7 even for a negative value.
    const int lit = (static_cast<int>(V(s, kRevRoomModel) + 0.5) % 8 + 8) % 8;
    for (int j = 0; j < 8; ++j) {
        const double a = kMarkAngles[j] * kPi / 180;
        c.fillRect(590 + 88 * std::cos(a) - 3.5, 122 + 88 * std::sin(a) - 3.5, 7, 7,
                   j == lit ? kGold : Color{70, 60, 32, 255});
    }

    // This knob has its own linear scale from 25 to 400 %, so 100 % sits at 0.2 of the sweep.
    const double d = std::clamp((V(s, kRevDecayRate) - 25) / 375, 0.0, 1.0);
    c.fillCircle(698, 44, 17, kOffFill);
    cui::StrokeKnobArc(c, 698, 44, 20, 135, 405, 44, cui::AngleUnit::Degrees, Color{30, 36, 45, 255}, 2.4);
    if (d > 0.004)
        cui::StrokeKnobArc(c, 698, 44, 20, 135, 135 + 270 * d, 44, cui::AngleUnit::Degrees, kGold, 2.6);
    KnobPointer(c, 698, 44, d, 5, 14, 1.6);
    c.text(Printf("%.0f%%", V(s, kRevDecayRate)), 664, 65, 68, 12, cui::kAlignCenter, 9.5, true, kPaleGold);
    c.text("معدل الذيل", 654, 76, 88, 11, cui::kAlignCenter, 8, false, kFaintGrey);
    c.text("DECAY RATE", 654, 86, 88, 10, cui::kAlignCenter, 6.5, false, Color{80, 90, 104, 255});
}

void PaintRevControls(cui::Canvas& c, const RevViewModel& s)
{
    for (int i = 0; i < 8; ++i)
        PaintRevKnob(c, s, i);
    PaintRevDecayKnob(c, s);

    const int style = static_cast<int>(V(s, kRevStyle) + 0.5);
    c.text("الستايل", 98, 44, 70, 14, cui::kAlignRight, 9.5, false, kLightGrey);
    static const char* const kArabic[3] = {"حديث", "عتيق", "بلايت"};
    static const char* const kEnglish[3] = {"MODERN", "VINTAGE", "PLATE"};
    for (int i = 0; i < 3; ++i) {
        const double x = 176 + 96.0 * i;
        // A style value that rounds outside 0 to 2 matches no column, and nothing is highlighted.
        const bool cur = i == style;
        c.text(kArabic[i], x, 39, 90, 12, cui::kAlignCenter, 9.5, cur, cur ? kGold : kLightGrey);
        c.text(kEnglish[i], x, 50, 90, 10, cui::kAlignCenter, 6.5, false, cur ? kPaleGold : kFaintGrey);
        if (cur)
            c.fillRect(x + 10, 61, 70, 2, kGold);
    }

    const bool gate = On(s, kRevAutoGateOn);
    cui::FillRoundRect(c, 846, 36, 176, 30, 8, gate ? kOnFill : kOffFill);
    cui::StrokeRoundRect(c, 846, 36, 176, 30, 8, gate ? kGold : kBorder, 1);
    c.fillCircle(862, 51, 7, gate ? kGold : kMuted);
    c.text("بوابة تلقائية", 876, 40, 90, 13, cui::kAlignLeft, 9.5, gate, gate ? kGold : kLightGrey);
    c.text("AUTO GATE", 876, 53, 90, 10, cui::kAlignLeft, 6.5, false, kFaintGrey);
    c.text(Printf("%.0f ms", V(s, kRevGateHold)), 968, 46, 46, 12, cui::kAlignRight, 9, true,
           gate ? kNearWhite : kLightGrey);

    const bool freeze = On(s, kRevFreeze);
    cui::FillRoundRect(c, 1034, 34, 34, 30, 8, freeze ? kGold : kOffFill);
    cui::StrokeRoundRect(c, 1034, 34, 34, 30, 8, freeze ? kGold : kBorder, 1);
    const Color star = freeze ? Color{12, 14, 18, 255} : kLightGrey;
    // Three strokes of length 14 through (1051, 49), 60 degrees apart, form the star. The offsets
    // 6.06 and 3.5 are 7 times the cosine and sine of 30 degrees.
    c.line(1051, 42, 1051, 56, star, 1.6);
    c.line(1044.94, 45.5, 1057.06, 52.5, star, 1.6);
    c.line(1057.06, 45.5, 1044.94, 52.5, star, 1.6);
    c.text("تجميد", 1008, 68, 60, 11, cui::kAlignCenter, 8.5, false, kLightGrey);
    c.text("FREEZE", 1008, 79, 60, 10, cui::kAlignCenter, 6.5, false, kFaintGrey);

    const Color lock = On(s, kRevLockMix) ? kGold : kLightGrey;
    // A small padlock: the arc is the shackle and the rounded box below it the body, both in the
    // lock colour.
    cui::StrokeKnobArc(c, 1134, 163.2, 4, 195, 345, 44, cui::AngleUnit::Degrees, lock, 1.1);
    cui::StrokeRoundRect(c, 1129.4, 163.6, 9.2, 7, 1.6, lock, 1.1);
}

// Draws back to front: panel and grid, analyzer, faded decay curves, then the main curves and
// handles if the view mode is on, and finally the tail meter. Later layers cover earlier ones, so
// the handles need to follow the curves.
void PaintRevEqPanels(cui::Canvas& c, const RevViewModel& s)
{
    const bool range30 = On(s, kRevRange30Db);
    const bool postView = On(s, kRevViewMode);

    c.fillRect(26, 208, 1128, 452, Color{8, 10, 14, 255});
    cui::StrokeRoundRect(c, 26, 208, 1128, 452, 8, kBorder, 1);

    c.text("معادل معدل الذيل", 32, 212, 110, 13, cui::kAlignLeft, 9.5, true, kGold);
    c.text("DECAY RATE EQ", 32, 224, 110, 10, cui::kAlignLeft, 6.5, false, Color{150, 128, 70, 255});
    c.text("معادل بعدي", 984, 212, 80, 13, cui::kAlignRight, 9.5, false, kLightGrey);
    c.text("POST EQ", 1068, 212, 60, 13, cui::kAlignRight, 9.5, false, kLightGrey);
    double readout = 0;
    // The readout shows the gain of the first enabled post band, or +0.0 dB if none is enabled.
    for (int b = 0; b < kRevBandCount; ++b) {
        if (V(s, BandFirst(false, b) + kRevBandOn) > 0.5) {
            readout = V(s, BandFirst(false, b) + kRevBandGain);
            break;
        }
    }
    c.text(Printf("%+.1f dB", readout), 984, 225, 64, 11, cui::kAlignRight, 8, false, kGrey);

    SwitchBox(c, 1080, 210, 66, 22, 6, range30);
    c.text("30 dB", 1080, 215, 66, 12, cui::kAlignCenter, 9, range30, range30 ? kGold : kLightGrey);

    for (double f : {50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0}) {
        const double x = RevFreqX(f);
        c.line(x, 242, x, 630, Color{19, 24, 31, 255}, 1);
        if (f == 100 || f == 1000 || f == 10000)
            c.text(f < 1000 ? Printf("%.0f Hz", f) : Printf("%.0f kHz", f / 1000), x - 30, 635, 60, 12,
                   cui::kAlignCenter, 9, false, kGrey);
    }
    for (int p : {200, 100, 50, 25, 12}) {
        const double y = RevDecayY(p);
        c.line(90, y, 1036, y, p == 100 ? Color{36, 44, 55, 255} : Color{26, 32, 40, 255}, 1);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%d%%", p);
        c.text(buf, 34, y - 6, 50, 12, cui::kAlignRight, 8.5, false, kGrey);
    }
    const int r = range30 ? 15 : 24;
    for (int i = 0; i < 5; ++i) {
        // The cast drops the half, so the 15 dB range is labelled +15, +7, +0, -7, -15. Each label
        // is placed from the truncated number, which keeps it at the height of the value it
        // prints.
        const int g = static_cast<int>(r - i * r / 2.0);
        char buf[16];
        std::snprintf(buf, sizeof buf, "%+d", g);
        c.text(buf, 1042, RevGainY(g, range30) - 6, 44, 12, cui::kAlignLeft, 8.5, false, g == 0 ? kLightGrey : kGrey);
    }

    // Analyzer bands and outline.
    for (int j = 0; j < kRevSpectrumBins; ++j) {
        const double raw = V(s, kRevSpectrumFirst + j);
        const double m = std::isfinite(raw) ? std::clamp(raw, 0.0, 1.0) : 0.0;
        if (m <= 0.002)
            continue;
        const double fj = AnalyzerCentre(j);
        // Bar edges lie at the geometric mean of neighbouring centres, which is halfway between
        // them on the log axis, so adjacent bars meet. The first and last bars stretch to the plot
        // edges. The literal 127 here and below assumes 128 bins.
        const double left = j == 0 ? kPlotLeft : RevFreqX(std::sqrt(AnalyzerCentre(j - 1) * fj));
        const double right = j == 127 ? kPlotRight : RevFreqX(std::sqrt(fj * AnalyzerCentre(j + 1)));
        c.fillRect(left, RevAnalyzerY(m), std::max(right - left, 0.6), kPlotHeight * m, Color{200, 168, 96, 30});
    }
    std::vector<Point> outline;
    outline.reserve(kRevSpectrumBins + 2);
    // The bins cover only 30 to 18000 Hz, so the outline repeats the first and last levels at the
    // plot edges to span the full width.
    outline.push_back({kPlotLeft, RevAnalyzerY(V(s, kRevSpectrumFirst))});
    for (int j = 0; j < kRevSpectrumBins; ++j)
        outline.push_back({RevFreqX(std::min(AnalyzerCentre(j), 20000.0)), RevAnalyzerY(V(s, kRevSpectrumFirst + j))});
    outline.push_back({kPlotRight, RevAnalyzerY(V(s, kRevSpectrumFirst + 127))});
    c.polyline(outline, Color{210, 180, 110, 120}, 1);

    // Decay-rate curve.
    double lift = 0;
    bool anyActive = false;
    for (int b = 0; b < kRevBandCount; ++b) {
        const int first = BandFirst(true, b);
        const bool on = V(s, first + kRevBandOn) > 0.5;
        const double gain = V(s, first + kRevBandGain);
        // Finds the largest boost among enabled bands with a type value below 2.5. It starts at 0,
        // so a set of cuts alone doesn't move the curve.
        if (on && V(s, first + kRevBandType) < 2.5)
            lift = std::max(lift, DecayDesignGain(gain));
        if (on && std::fabs(gain) > 0.05)
            anyActive = true;
    }
    // One point per pixel column, both edges included: 1036 - 90 + 1.
    constexpr int kDecayPoints = 947;
    std::vector<double> rate(kDecayPoints);
    for (int i = 0; i < kDecayPoints; ++i) {
        const double f = CurveFreq(kPlotLeft + i);
        double sum = 0;
        for (int b = 0; b < kRevBandCount; ++b)
            sum += RevBandMagnitudeDb(s, true, b, f);
        // Every 6 dB doubles or halves the rate. With a single 12 dB boost, lift is 12: the peak
        // comes out at 100 % and a frequency the band leaves at 0 dB at 25 %. The results are
        // stored because the curves below reuse them, sparing repeated filter designs.
        rate[static_cast<size_t>(i)] = 100 * std::pow(2.0, (sum - lift) / 6);
    }
    std::vector<Point> pts(kDecayPoints);
    // Six faded copies of the curve, each 0.58 times the one above. The lowest and faintest is
    // drawn first, with alpha rising from 30 to 80. From a rate of 100 %, the copies for k of 4
    // and more fall below 12 % and lie on the baseline.
    for (int k = 6; k >= 1; --k) {
        const double factor = std::pow(0.58, k);
        for (int i = 0; i < kDecayPoints; ++i)
            pts[static_cast<size_t>(i)] = Point{kPlotLeft + i, RevDecayY(rate[static_cast<size_t>(i)] * factor)};
        c.polyline(pts, Color{214, 178, 104, 90 - 10 * k}, 1);
    }

    if (postView) {
        // Refills pts with the unscaled rates, because the loop above left the last faded copy in
        // it. The fill and the main curve below both depend on this.
        for (int i = 0; i < kDecayPoints; ++i)
            pts[static_cast<size_t>(i)] = Point{kPlotLeft + i, RevDecayY(rate[static_cast<size_t>(i)])};
        std::vector<Point> post;
        post.reserve(631);
        for (int i = 0; i < 631; ++i) {
            const double x = kPlotLeft + 1.5 * i;
            double g = 0;
            for (int b = 0; b < kRevBandCount; ++b)
                g += RevBandMagnitudeDb(s, false, b, CurveFreq(x));
            post.push_back({x, RevGainY(g, range30)});
        }
        // The area under the curve is filled only if some enabled decay band has a gain beyond
        // 0.05.
        if (anyActive) {
            static const int kAlpha[5] = {34, 29, 24, 19, 14};
            for (const Point& p : pts) {
                const double depth = kPlotBottom - p.y;
                if (depth <= 0.5)
                    continue;
                // Each one-pixel column is split into five equal strips with falling alpha, which
                // makes a gradient that fades toward the baseline.
                const double a = depth / 5;
                for (int band = 0; band < 5; ++band) {
                    const Color col = s.bypassOn ? Color{30, 32, 30, kAlpha[band]} : Color{200, 168, 96, kAlpha[band]};
                    c.fillRect(p.x, p.y + band * a, 1, a, col);
                }
            }
        }
        c.polyline(pts, s.bypassOn ? kMuted : kGold, 2.2);
        c.polyline(post, s.bypassOn ? kMuted : Color{206, 214, 224, 255}, 1.9);
        for (int b = 0; b < kRevBandCount; ++b) {
            const int first = BandFirst(true, b);
            const double f = V(s, first + kRevBandFreq);
            const bool on = V(s, first + kRevBandOn) > 0.5;
            // A decay handle shows its own band's response without the lift or the other bands, so
            // it needn't lie on the curve. A response of 6 dB puts it at 200 %, and a disabled
            // band rests at 100 %.
            const double p = std::min(100 * std::pow(2.0, RevBandMagnitudeDb(s, true, b, f) / 6), 200.0);
            c.fillCircle(RevFreqX(f), RevDecayY(p), 6, on ? kGold : Color{70, 62, 40, 255});
            c.strokeCircle(RevFreqX(f), RevDecayY(p), 6, on ? Color{20, 22, 26, 255} : Color{40, 44, 50, 255}, 1.2);
        }
        for (int b = 0; b < kRevBandCount; ++b) {
            const int first = BandFirst(false, b);
            const double x = RevFreqX(V(s, first + kRevBandFreq));
            // Post handles use the stored gain rather than the computed response, so a disabled
            // band keeps its place and only changes colour.
            const double y = RevGainY(V(s, first + kRevBandGain), range30);
            const bool on = V(s, first + kRevBandOn) > 0.5;
            c.fillCircle(x, y, 5, on ? Color{224, 230, 238, 255} : Color{58, 62, 70, 255});
            c.strokeCircle(x, y, 5, Color{16, 18, 22, 255}, 1.2);
        }
    }

    // Tail meter.
    const double rawTail = V(s, kRevTail);
    const double t = std::isfinite(rawTail) ? std::clamp(rawTail, -120.0, 0.0) : -120.0;
    // Maps -60 to 0 dB onto 0 to 1. The added 0.02 lights a segment about 1.2 dB before the tail
    // reaches its level.
    const double level = (t + 60) / 60 + 0.02;
    for (int j = 0; j < 24; ++j) {
        const double top = 1 - j / 23.0;
        Color col{24, 30, 39, 255};
        // The second test keeps the lowest segment dark near silence; its threshold is 0, which
        // the offset alone would reach at -60 dB. A tail of -12 dB gives 0.82 and lights segments
        // 5 to 23.
        if (level >= top && t > -59) {
            const double l = top * 60 - 60;
            // The colour follows the segment's own level, not the current tail: segments 0 and 1
            // are red, 2 to 4 yellow and the others green.
            col = l >= -3 ? Color{226, 74, 66, 255} : l >= -12 ? Color{232, 190, 70, 255} : Color{74, 190, 118, 255};
        }
        c.fillRect(1118, 254 + 364.0 * j / 23, 12, 13.1667, col);
    }
    c.text("0", 1086, 253, 24, 11, cui::kAlignRight, 8.5, false, kGrey);
    c.text("-60", 1086, 608, 24, 11, cui::kAlignRight, 8.5, false, kGrey);
}

void PaintRevBottomBar(cui::Canvas& c, const RevViewModel& s)
{
    struct Tab {
        double x, w;
        const char* arabic;
        const char* english;
    };
    static const Tab kTabs[2] = {{30, 128, "محلل", "ANALYZER"}, {164, 176, "ريفيرب وبعدي", "REVERB + POST"}};
    // The same parameter decides whether PaintRevEqPanels draws the main curves and handles, so
    // the highlighted tab and the plot change together.
    const int activeTab = V(s, kRevViewMode) < 0.5 ? 0 : 1;
    for (int i = 0; i < 2; ++i) {
        const Tab& t = kTabs[i];
        const bool on = i == activeTab;
        SwitchBox(c, t.x, 664, t.w, 26, 7, on);
        c.text(t.arabic, t.x, 666, t.w, 12, cui::kAlignCenter, 9.5, on, on ? kGold : kLightGrey);
        c.text(t.english, t.x, 678, t.w, 10, cui::kAlignCenter, 6.5, false, on ? kPaleGold : kFaintGrey);
    }
    c.text("دخول", 362, 665, 100, 11, cui::kAlignLeft, 8.5, false, kLightGrey);
    c.text("خروج", 496, 665, 100, 11, cui::kAlignLeft, 8.5, false, kLightGrey);
    c.text(Printf("%+.1f dB", V(s, kRevInputLevel)), 362, 676, 100, 13, cui::kAlignLeft, 11, true, kNearWhite);
    c.text(Printf("%+.1f dB", V(s, kRevOutputLevel)), 496, 676, 100, 13, cui::kAlignLeft, 11, true, kNearWhite);

    const bool learn = On(s, kRevMidiLearn);
    SwitchBox(c, 1016, 664, 132, 26, 7, learn);
    c.text("تعلّم", 1016, 666, 132, 12, cui::kAlignCenter, 9.5, learn, learn ? kGold : kLightGrey);
    c.text("MIDI LEARN", 1016, 678, 132, 10, cui::kAlignCenter, 6.5, false, learn ? kPaleGold : kFaintGrey);
}

void PaintRevSettingsMenu(cui::Canvas& c, const RevViewModel& s)
{
    // Repeats the caller's test so that a direct call with the menu closed also draws nothing.
    if (!s.menuOpen)
        return;
    c.fillRect(678, 39, 236, 158, Color{12, 15, 20, 255});
    cui::StrokeRoundRect(c, 678, 39, 236, 158, 8, kGold, 1);
    // Both label arrays share one index, so their entries must stay in the same order. Raising
    // kRevMenuItems without adding labels would leave null pointers for the text calls.
    static const char* const kArabic[kRevMenuItems] = {"نسخ الإعدادات", "لصق الإعدادات", "مقارنة سريعة", "تصفير الكل",
                                                       "خلّي ده الافتراضي"};
    static const char* const kEnglish[kRevMenuItems] = {"COPY SETTINGS", "PASTE SETTINGS", "A / B COMPARE", "RESET ALL",
                                                        "SET AS DEFAULT"};
    for (int i = 0; i < kRevMenuItems; ++i) {
        const double a = 58 + 30.0 * i;
        // A menuHover outside the item range matches no row, so no highlight is drawn. Rows are 30
        // apart and the highlight is 28 high, leaving a gap of 2.
        if (i == s.menuHover)
            c.fillRect(682, a - 15, 228, 28, Color{26, 31, 40, 255});
        c.text(kArabic[i], 690, a - 14, 212, 14, cui::kAlignRight, 10, false, kNearWhite);
        c.text(kEnglish[i], 690, a, 212, 10, cui::kAlignRight, 6.5, false, kGrey);
    }
}

}  // namespace qelmar::reverb
