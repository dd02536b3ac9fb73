// The band panel beside the selected handle and the strip along the bottom of the view.
#include "eq/view/eq_painters.h"

#include "eq/view/eq_layout.h"
#include "eq/view/eq_painters_common.h"
#include "framework/dsp_math.h"

#include <algorithm>
#include <cmath>

namespace qelmar::eq {

using namespace eqpaint;
using ui::Color;
using ui::Point;

// Indexed by the type number, so the order must stay in step with EqTypeEnglishName and with the
// type constants. The clamp turns an out-of-range type into the first or last name instead of
// reading past the table.
const char* EqTypeArabicName(int32_t type)
{
    static const char* const names[14] = {"قمة",          "رفع منخفض", "رفع عالي",    "قطع منخفض",   "قطع منخفض 24",
                                          "قطع منخفض 48", "قطع عالي",  "قطع عالي 24", "قطع عالي 48", "نوتش",
                                          "باند باس",     "تيلت",      "أول باس",     "فلات تيلت"};
    return names[std::clamp(type, 0, 13)];
}

const char* EqTypeEnglishName(int32_t type)
{
    static const char* const names[14] = {"Bell",       "Low Shelf",   "High Shelf",  "Low Cut 12",  "Low Cut 24",
                                          "Low Cut 48", "High Cut 12", "High Cut 24", "High Cut 48", "Notch",
                                          "Band Pass",  "Tilt",        "All Pass",    "Flat Tilt"};
    return names[std::clamp(type, 0, 13)];
}

// Groups are coarser than types: the three slopes of a cut filter share one entry, which is why
// this table has 10 names against 14 types. The index is the chip number used in
// PaintEqBottomStrip.
const char* EqGroupEnglishName(int32_t group)
{
    static const char* const names[10] = {"Bell",  "Low Shelf", "High Shelf", "Low Cut",  "High Cut",
                                          "Notch", "Band Pass", "Tilt",       "All Pass", "Flat Tilt"};
    return names[std::clamp(group, 0, 9)];
}

// Switches unit at 1000: 440 gives "440 Hz" and 1250 gives "1.25 kHz".
std::string EqFormatFreq(double hz)
{
    return hz >= 1000 ? Printf("%.2f kHz", hz / 1000) : Printf("%.0f Hz", hz);
}

// Types without a gain show a placeholder, whatever gain value the band still stores.
std::string EqFormatGain(int32_t type, double db)
{
    if (!EqTypeHasGain(type))
        return "--";
    // Small values are caught first because the signed format would print -0.04 as "-0.0 dB".
    return std::fabs(db) < 0.05 ? "0.0 dB" : Printf("%+.1f dB", db);
}

// Also used for the dynamics range, which is shown in the same unit and precision.
std::string EqFormatThreshold(double db)
{
    return Printf("%.1f dB", db);
}

// Keeps a decimal in milliseconds because attack times start at 0.2 ms, where whole numbers would
// show 0.
std::string EqFormatAttack(double ms)
{
    return ms >= 1000 ? Printf("%.2f s", ms / 1000) : Printf("%.1f ms", ms);
}

// Release times reach 4000 ms, shown as "4.00 s"; below one second whole milliseconds are enough,
// since the shortest is 5 ms.
std::string EqFormatRelease(double ms)
{
    return ms >= 1000 ? Printf("%.2f s", ms / 1000) : Printf("%.0f ms", ms);
}

namespace {

// A value being typed shows the buffer (or, while it is empty, the value itself) and a bar.
std::string Shown(const EqViewModel& m, int32_t field, const std::string& own)
{
    if (m.textField != field)
        return own;
    return (m.textBuffer.empty() ? own : m.textBuffer) + "|";
}

// The slope in the chip label of the selected band's group. Zero means the type is not a cut
// filter.
int32_t CutSlope(int32_t type)
{
    switch (type) {
    case kEqLowCut12:
    case kEqHighCut12:
        return 12;
    case kEqLowCut24:
    case kEqHighCut24:
        return 24;
    case kEqLowCut48:
    case kEqHighCut48:
        return 48;
    default:
        return 0;
    }
}

void Underline(ui::Canvas& c, double x, double y, double w)
{
    c.fillRect(x, y, w, 1.6, kGold);
}

}  // namespace

// Paints nothing unless a band from 0 to 7 is selected. Offsets are taken from the panel
// rectangle, so the whole panel moves with it. The text fields are numbered 0 frequency, 1 gain, 2
// Q and 3 to 6 for the dynamics rows; commitTextEntry maps the same numbers to parameters, so
// renumbering here alone would send typed text to another value.
void PaintEqBandEditor(ui::Canvas& c, const EqViewModel& m)
{
    if (m.selectedBand < 0 || m.selectedBand > 7)
        return;
    const int32_t sel = m.selectedBand;
    const BandSetting& b = m.bands[sel];
    const EqRect p = EqBandPanelRect(m);
    c.fillRoundRect(p.x, p.y, p.w, p.h, 10, Color{15, 20, 28, 250});
    c.strokeRoundRect(p.x, p.y, p.w, p.h, 10, WithAlpha(kGold, 140), 1);
    c.fillRect(p.x, p.y + 8, 3, p.h - 16, kGold);

    c.text(EqTypeArabicName(b.type), p.x + 12, p.y + 6, 90, 15, cui::kAlignLeft, 11.5, false, kLightGrey);
    c.text(EqTypeEnglishName(b.type), p.x + 12, p.y + 19, 90, 11, cui::kAlignLeft, 8, false, kFaintGrey);
    c.text(Shown(m, 2, Printf("Q %.2f", b.q)), p.x + p.w - 62, p.y + 6, 52, 15, cui::kAlignRight, 11.5, false,
           m.textField == 2 ? kGold : kLightGrey);
    c.text(Shown(m, 0, EqFormatFreq(b.freqHz)), p.x + 12, p.y + 31, 96, 20, cui::kAlignLeft, 15, true,
           m.textField == 0 ? kGold : kNearWhite);
    // Gain is gold whether or not it is being typed, so only the bar and the underline mark it as
    // the active field.
    c.text(Shown(m, 1, EqFormatGain(b.type, b.gainDb)), p.x + p.w - 76, p.y + 31, 66, 20, cui::kAlignRight, 15, true,
           kGold);
    if (m.textField == 0)
        Underline(c, p.x + 10, p.y + 51, 100);
    else if (m.textField == 1)
        Underline(c, p.x + p.w - 82, p.y + 51, 72);
    else if (m.textField == 2)
        Underline(c, p.x + p.w - 70, p.y + 20, 60);

    // audition
    const double ax = p.x + 10, ay = p.y + p.h - 28, aw = p.w - 20;
    const bool auditioning = m.auditionBand == sel;
    const Color accent = auditioning ? kGold : kLightGrey;
    c.fillRoundRect(ax, ay, aw, 22, 6, auditioning ? Color{54, 52, 42, 255} : kButtonOff);
    if (auditioning)
        c.strokeRoundRect(ax, ay, aw, 22, 6, Color{140, 120, 66, 255}, 1);
    // Half a ring from ax + 10 to ax + 20, with a small block under each end, drawn with shapes so
    // the icon takes the accent colour.
    c.strokeArc(ax + 15, ay + 9.6, 5, 180, 360, accent, 1.4);
    c.fillRect(ax + 9, ay + 9.2, 2.6, 4.4, accent);
    c.fillRect(ax + 18.4, ay + 9.2, 2.6, 4.4, accent);
    c.text("سماع النطاق", ax + 30, ay + 4, 84, 15, cui::kAlignLeft, 11, auditioning, accent);
    c.text("AUDITION", ax + aw - 64, ay + 5, 58, 13, cui::kAlignRight, 8, false,
           auditioning ? Color{200, 170, 94, 255} : kEnglishGrey2);

    // dynamics switch row
    const double dx = p.x + 10, dy = p.y + 76, dw = p.w - 20;
    // A band that is switched off shows its dynamics as OFF even when its own dynamics flag is
    // set, and the four value rows are then left out as well.
    const bool dyn = b.on && b.dynOn;
    c.fillRoundRect(dx, dy, dw, 24, 6, dyn ? Color{58, 55, 44, 255} : kButtonOff);
    if (dyn)
        c.strokeRoundRect(dx, dy, dw, 24, 6, Color{150, 128, 70, 255}, 1);
    c.text("ديناميك", dx + 10, dy + 3, 60, 16, cui::kAlignLeft, 11.5, dyn, dyn ? kGold : kLightGrey);
    c.text("DYNAMIC", dx + 62, dy + 4, 58, 14, cui::kAlignLeft, 8, false,
           dyn ? Color{200, 170, 94, 255} : kEnglishGrey2);
    const double sx = dx + dw - 46, sy = dy + 3;
    if (dyn) {
        c.fillRoundRect(sx, sy, 40, 18, 9, kGold);
    } else {
        c.fillRoundRect(sx, sy, 40, 18, 9, Color{32, 38, 48, 255});
        c.strokeRoundRect(sx, sy, 40, 18, 9, Color{70, 80, 94, 255}, 1);
    }
    c.text(dyn ? "ON" : "OFF", sx, sy + 2, 40, 14, cui::kAlignCenter, 9.5, true,
           dyn ? Color{18, 18, 18, 255} : Color{111, 124, 140, 255});
    if (!dyn)
        return;

    static const char* const arabic[4] = {"العتبة", "المدى", "الهجوم", "التحرر"};
    static const char* const english[4] = {"THRESHOLD", "RANGE", "ATTACK", "RELEASE"};
    const std::string values[4] = {EqFormatThreshold(b.dynThresholdDb), EqFormatThreshold(b.dynRangeDb),
                                   EqFormatAttack(b.dynAttackMs), EqFormatRelease(b.dynReleaseMs)};
    // Row r edits field 3 + r and sits 26 pixels below the row before it: r = 2 is attack, field
    // 5, at p.y + 156. The captions, the values and the field numbers must keep the same order.
    for (int r = 0; r < 4; ++r) {
        const double y = p.y + 104 + 26 * r;
        const int32_t field = 3 + r;
        c.text(arabic[r], p.x + 10, y, 70, 15, cui::kAlignLeft, 10.5, false, kLightGrey);
        c.text(english[r], p.x + 10, y + 13, 70, 11, cui::kAlignLeft, 7, false, kFaintGrey);
        c.text(Shown(m, field, values[r]), p.x + p.w - 98, y + 3, 88, 18, cui::kAlignRight, 12.5, true,
               m.textField == field ? kGold : kNearWhite);
        if (m.textField == field)
            Underline(c, p.x + 10, y + 25, p.w - 20);
    }
}

// Takes a normalized value and clamps it, so callers may pass a result slightly outside 0 to 1.
// The scale covers 270 degrees from -135 to 135, which puts 0.5 at 0 degrees. Radii derive from w:
// at the 68 used below, the 5 pixel ring has its centre line at 31 and ends at 33.5, just inside
// the box.
void PaintEqKnob(ui::Canvas& c, double x, double y, double w, double h, double value, bool active)
{
    const double kDeg = kPi / 180;
    const double cx = x + w / 2, cy = y + h / 2, d = w / 2 - 3;
    const double v = Clamp(value, 0, 1);
    auto at = [&](double radius, double deg) {
        return Point{cx + radius * std::cos(deg * kDeg), cy + radius * std::sin(deg * kDeg)};
    };
    std::vector<Point> track;
    track.reserve(65);
    for (int i = 0; i <= 64; ++i)
        track.push_back(at(d, -135 + 270.0 * i / 64));
    c.polyline(track, Color{30, 36, 45, 255}, 5);
    // Near zero the coloured arc would be little more than a dot, so the bare track is shown.
    if (v > 0.004) {
        // The number of pieces grows with the arc to keep its curve as fine as the track's: 0.5
        // gives 32. The minimum of 2 covers small values, where 64 * v truncates to 0 or 1. The
        // last point is at exactly -135 + 270 * v, the angle of the pointer.
        const int n = std::max(static_cast<int>(64 * v), 2);
        std::vector<Point> arc;
        arc.reserve(static_cast<size_t>(n) + 1);
        for (int i = 0; i <= n; ++i)
            arc.push_back(at(d, -135 + 270 * v * i / n));
        c.polyline(arc, active ? Color{201, 162, 74, 255} : kMuted, 5);
    }
    c.fillCircle(cx, cy, w / 2 - 6.5, Color{22, 27, 35, 255});
    const double a = -135 + 270 * v;
    // The pointer runs between radii w / 2 - 14 and w / 2 - 26, that is 20 and 8 for a width of
    // 68. A width of 52 or less would push its inner end through the centre.
    c.polyline({at(w / 2 - 14, a), at(w / 2 - 26, a)}, active ? Color{230, 236, 244, 255} : Color{110, 120, 134, 255},
               2.6);
}

// Draws from the model alone and keeps no state. Without a selection the chips have no highlight
// and the summary is left out, but the knobs are still drawn, for the first band.
void PaintEqBottomStrip(ui::Canvas& c, const EqViewModel& m)
{
    // output
    c.text(Printf("%+.1f", m.outputDb), 296, 630, 100, 24, cui::kAlignCenter, 17, true, Color{236, 239, 244, 255});
    c.text("الخرج", 296, 654, 100, 13, cui::kAlignCenter, 10, false, kLightGrey);
    c.text("OUTPUT dB", 296, 666, 100, 11, cui::kAlignCenter, 7.5, false, kEnglishGrey2);

    // phase invert and auto gain
    const struct {
        bool on;
        double y;
        const char* arabic;
        const char* english;
    } switches[2] = {{m.phaseInvert, 632, "قلب الطور", "PHASE INVERT"}, {m.autoGain, 664, "كسب تلقائي", "AUTO GAIN"}};
    for (const auto& s : switches) {
        c.fillRoundRect(402, s.y, 112, 30, 6, s.on ? kGold : kButtonOff);
        c.text(s.arabic, 402, s.y + 2, 112, 14, cui::kAlignCenter, 11, s.on, s.on ? kInk : kLightGrey);
        c.text(s.english, 402, s.y + 16, 112, 11, cui::kAlignCenter, 7.5, false,
               s.on ? Color{30, 32, 36, 255} : kFaintGrey);
    }

    // type chips
    const bool hasSelection = m.selectedBand >= 0 && m.selectedBand <= 7;
    const int32_t selType = hasSelection ? m.bands[m.selectedBand].type : 0;
    // -1 equals no chip index, so nothing is highlighted without a selection.
    const int32_t current = hasSelection ? TypeGroupOf(selType) : -1;
    for (int32_t g = 0; g < 10; ++g) {
        const EqRect r = EqTypeChipRect(g);
        const bool cur = g == current;
        // Only the highlighted chip gets the slope: with Low Cut 48 selected, that chip receives
        // 48 and the other nine receive 0.
        c.text(TypeChipLabel(g, cur ? CutSlope(selType) : 0), r.x, r.y + 2, r.w, 18, cui::kAlignCenter, 12.5, cur,
               cur ? kGold : Color{158, 170, 184, 255});
        c.text(EqGroupEnglishName(g), r.x, r.y + 19, r.w, 12, cui::kAlignCenter, 8.5, false,
               cur ? Color{200, 170, 94, 255} : Color{108, 120, 136, 255});
        if (cur)
            c.fillRect(r.x + 10, r.y + r.h - 2, r.w - 20, 2, kGold);
    }

    // add band and delete
    const double x9 = EqTypeChipRect(9).x;
    const struct {
        double x;
        const char* arabic;
        const char* english;
    } buttons[2] = {{x9 - 98, "نطاق", "ADD BAND"}, {x9 - 190, "حذف", "DELETE"}};
    for (const auto& bt : buttons) {
        c.text(bt.arabic, bt.x, 528, 84, 18, cui::kAlignCenter, 12, false, Color{158, 170, 184, 255});
        c.text(bt.english, bt.x, 545, 84, 12, cui::kAlignCenter, 8.5, false, Color{108, 120, 136, 255});
    }
    const double px = x9 - 98 + 14;
    c.line(px - 4, 536, px + 4, 536, Color{158, 170, 184, 255}, 1.3);
    c.line(px, 532, px, 540, Color{158, 170, 184, 255}, 1.3);

    // selected band summary
    if (hasSelection) {
        const BandSetting& b = m.bands[m.selectedBand];
        c.text("النطاق", 24, 530, 140, 15, cui::kAlignLeft, 10.5, false, kLightGrey);
        c.text("BAND", 24, 543, 140, 11, cui::kAlignLeft, 8, false, Color{108, 120, 136, 255});
        // Bands are counted from 0 in the model and from 1 on screen, matching the number keys.
        c.text(std::to_string(m.selectedBand + 1), 24, 556, 46, 38, cui::kAlignLeft, 32, true, kGold);
        c.text(EqTypeArabicName(b.type), 78, 558, 170, 18, cui::kAlignLeft, 13.5, false, kNearWhite);
        c.text(EqTypeEnglishName(b.type), 78, 576, 170, 12, cui::kAlignLeft, 9, false, Color{112, 124, 140, 255});
        const char* const captions[3] = {"التردد", "الكسب", "العرض"};
        const std::string values[3] = {EqFormatFreq(b.freqHz), EqFormatGain(b.type, b.gainDb), Printf("%.2f", b.q)};
        for (int r = 0; r < 3; ++r) {
            const double y = 612 + 22 * r;
            c.text(captions[r], 24, y, 56, 15, cui::kAlignLeft, 10.5, false, kLightGrey);
            c.text(values[r], 86, y - 2, 150, 17, cui::kAlignLeft, 13, true, kNearWhite);
        }
        const struct {
            bool on;
            double x;
            const char* arabic;
            double arabicSize;
            const char* letter;
        } toggles[2] = {{b.mute, 24, "كتم", 9.5, "M"}, {b.solo, 92, "سولو", 9, "S"}};
        for (const auto& t : toggles) {
            c.fillRoundRect(t.x, 674, 64, 22, 5, t.on ? kGold : Color{19, 24, 31, 255});
            c.strokeRoundRect(t.x, 674, 64, 22, 5, t.on ? kGold : Color{44, 52, 62, 255}, 1);
            c.text(t.arabic, t.x + 4, 679, 34, 14, cui::kAlignCenter, t.arabicSize, t.on, t.on ? kInk : kLightGrey);
            c.text(t.letter, t.x + 40, 679, 20, 14, cui::kAlignCenter, 9, true,
                   t.on ? kInk : Color{120, 132, 148, 255});
        }
    }

    // knobs of band k (band 1 when nothing is selected)
    const int32_t k = std::clamp(m.selectedBand, 0, 7);
    const BandSetting& b = m.bands[k];
    const bool gainActive = EqTypeHasGain(b.type);
    const char* const arabic[3] = {"التردد", "الكسب", "العرض"};
    const char* const english[3] = {"FREQ", "GAIN", "Q"};
    // These undo the scaling in pullFromController to get knob positions: frequency spans three
    // decades from 20 Hz, gain runs from -24 to 24 dB, and Q spans a factor of 180 from 0.1. A Q
    // of 1 gives 1 / 2.255 = 0.443.
    const double values[3] = {std::log10(b.freqHz / 20) / 3, (b.gainDb + 24) / 48,
                              std::log10(b.q / 0.1) / std::log10(180.0)};
    const std::string texts[3] = {EqFormatFreq(b.freqHz), EqFormatGain(b.type, b.gainDb), Printf("%.2f", b.q)};
    for (int j = 0; j < 3; ++j) {
        // Knobs run from right to left, with centres at 1056, 856 and 656 for frequency, gain and
        // Q. The index j is also the text field number and the offset press adds to find the
        // parameter.
        const double cx = 1156 - 200 * (j + 0.5), s = cx - 95;
        // Only the gain knob can be inactive, when the band's type has no gain.
        const bool active = j != 1 || gainActive;
        c.text(arabic[j], s, 566, 190, 15, cui::kAlignCenter, 11, false, kLightGrey);
        c.text(english[j], s, 579, 190, 11, cui::kAlignCenter, 8, false, kEnglishGrey2);
        PaintEqKnob(c, cx - 34, 594, 68, 68, values[j], active);
        const bool typed = m.textField == j;
        if (typed)
            c.fillRect(s, 664, 190, 22, Color{26, 32, 41, 255});
        c.text(Shown(m, j, texts[j]), s, 664, 190, 22, cui::kAlignCenter, 15, true,
               typed    ? kGold
               : active ? Color{236, 239, 244, 255}
                        : Color{79, 90, 104, 255});
        if (typed)
            Underline(c, s + 30, 686, 130);
    }
}

}  // namespace qelmar::eq
