/*
 * Maps frequencies and gains to design coordinates and back, derives the rectangles of handles,
 * marks, panel and buttons, and resolves a point to the control under it. The panel is placed from
 * the selected handle and its marks, and the rows inside it are offsets from the panel. These
 * rectangles are worked out from the model at every call, so painting and hit testing agree only
 * when given the same model state. The chip row depends on no model; it is laid out once and kept.
 */
#include "eq/view/eq_layout.h"

#include "eq/eq_filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qelmar::eq {

namespace {

constexpr double kLog20 = 1.3010299956639813;  // log10(20)

double Clamp(double v, double lo, double hi)
{
    if (!(v >= lo))
        return lo;  // NaN reads as the low end
    return v > hi ? hi : v;
}

int32_t ClampBand(int32_t b)
{
    return b < 0 ? 0 : (b >= kEqBandCount ? kEqBandCount - 1 : b);
}

const char* const kChipLabels[10] = {
    "\xD8\xA8\xD9\x8A\xD9\x84",                                           // بيل
    "\xD9\x84\xD9\x88 \xD8\xB4\xD9\x8A\xD9\x84\xD9\x81",                  // لو شيلف
    "\xD9\x87\xD8\xA7\xD9\x8A \xD8\xB4\xD9\x8A\xD9\x84\xD9\x81",          // هاي شيلف
    "\xD9\x84\xD9\x88 \xD9\x83\xD8\xAA",                                  // لو كت
    "\xD9\x87\xD8\xA7\xD9\x8A \xD9\x83\xD8\xAA",                          // هاي كت
    "\xD9\x86\xD9\x88\xD8\xAA\xD8\xB4",                                   // نوتش
    "\xD8\xA8\xD8\xA7\xD9\x86\xD8\xAF",                                   // باند
    "\xD8\xAA\xD9\x8A\xD9\x84\xD8\xAA",                                   // تيلت
    "\xD8\xA3\xD9\x88\xD9\x84 \xD8\xA8\xD8\xA7\xD8\xB3",                  // أول باس
    "\xD9\x81\xD9\x84\xD8\xA7\xD8\xAA \xD8\xAA\xD9\x8A\xD9\x84\xD8\xAA",  // فلات تيلت
};

// Counts UTF-8 characters by skipping continuation bytes, those of the form 10xxxxxx. The first
// chip label has 6 bytes but counts as 3, so Arabic labels are not measured at twice their length.
size_t CodePointCount(const std::string& s)
{
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

struct ChipRow {
    EqRect rects[10];
    ChipRow()
    {
        double right = 1156.0;
        for (int i = 0; i < 10; ++i) {
            // Measured with slope 24, so the cut chips keep their width for any two-digit slope.
            // Chip 0 has 3 characters: its width is 24 + 7.2 * 3 = 45.6 and its x 1156 - 45.6 =
            // 1110.4, and chip 1 ends 6 units left of that, at 1104.4.
            const double w = 24.0 + 7.2 * static_cast<double>(CodePointCount(TypeChipLabel(i, 24)));
            rects[i] = EqRect{right - w, 526.0, w, 34.0};
            right = rects[i].x - 6.0;
        }
    }
};

const ChipRow& Chips()
{
    // Built on the first call; the language runs this initialization once even when threads race
    // for it.
    static const ChipRow row;
    return row;
}

}  // namespace

double EqGraphFreqToX(double freqHz)
{
    // Clamping first keeps zero and negative input away from log10. Three decades share 1020
    // units, 340 each, so 200 Hz gives 36 + 1020 * 1 / 3 = 376.
    const double f = Clamp(freqHz, 20.0, 20000.0);
    return kEqGraphLeft + 1020.0 * (std::log10(f) - kLog20) / 3.0;
}

double EqGraphXToFreq(double x)
{
    // Not clamped: an x outside the graph gives a frequency outside 20 Hz to 20 kHz.
    return 20.0 * std::pow(1000.0, (x - kEqGraphLeft) / 1020.0);
}

double EqGraphGainToY(double gainDb, double rangeDb)
{
    // A range of 0.5 or less, or NaN, falls back to 12, which keeps the divisor above zero. With
    // range 12, +6 dB gives 502 - 452 * 18 / 24 = 163.
    const double r = rangeDb > 0.5 ? rangeDb : 12.0;
    return kEqGraphBottom - 452.0 * (Clamp(gainDb, -r, r) + r) / (2.0 * r);
}

double EqGraphYToGain(double y, double rangeDb)
{
    // Needs the same fallback as EqGraphGainToY, or the two stop being inverses.
    const double r = rangeDb > 0.5 ? rangeDb : 12.0;
    return (kEqGraphBottom - y) / 452.0 * 2.0 * r - r;
}

double EqFreqToX(double freqHz)
{
    return Clamp(EqGraphFreqToX(freqHz), 48.0, 1044.0);
}

double EqGainToY(const EqViewModel& model, int32_t band)
{
    const BandSetting& s = model.bands[ClampBand(band)];
    const double g = EqTypeHasGain(s.type) ? s.gainDb : 0.0;
    return EqGraphGainToY(g, EqDisplayRange(model));
}

EqRect EqBandPanelRect(const EqViewModel& model)
{
    const int32_t s = ClampBand(model.selectedBand);
    const BandSetting& band = model.bands[s];
    const double hx = EqFreqToX(band.freqHz);
    const double hy = EqGainToY(model, s);
    const double h = band.on && band.dynOn ? 244.0 : 136.0;
    const double w = 176.0;
    // The handle's halo and, for a band that is on, its Q button and delete mark stay clear.
    double left = hx - 16.0, right = hx + 16.0, below = hy + 16.0;
    if (band.on) {
        const EqHandleMarks marks = EqHandleMarksOf(model, s);
        left = std::min(left, std::min(marks.qRing.x, marks.deleteMark.x));
        right = std::max(right, std::max(marks.qRing.x + marks.qRing.w, marks.deleteMark.x + marks.deleteMark.w));
        // Only a mark that sits below the handle pushes a panel placed there further down, to 5
        // units past the mark.
        if (marks.deleteMark.y > hy)
            below = marks.deleteMark.y + marks.deleteMark.h + 5.0;
    }
    double x = std::max(hx - 88.0, 40.0);
    if (x + w > 1052.0)
        x = 876.0;
    // The 32 units leave 5 between the panel and a delete mark whose top is 27 above the handle. A
    // band that is on at 200 Hz and 0 dB sits at (376, 276): the 136 high panel gets y 276 - 32 -
    // 136 = 108, but the 244 high one would start at 0 and has to go elsewhere.
    const double above = hy - 32.0 - h;
    if (above >= 54.0)
        return EqRect{x, above, w, h};
    if (below + h <= 498.0)
        return EqRect{x, below, w, h};
    // Neither above nor below fits: beside the handle, on its left when there is room.
    x = left - 8.0 - w;
    if (x < 40.0)
        x = right + 8.0;
    // For the same handle with the 244 high panel, below would end at 292 + 244 = 536, past 498.
    // So it goes to the left at x 360 - 8 - 176 = 176, centred on the handle at y 276 - 122 = 154.
    return EqRect{x, std::clamp(hy - h / 2.0, 54.0, 498.0 - h), w, h};
}

EqPanelParts EqBandPanelParts(const EqViewModel& model)
{
    const EqRect p = EqBandPanelRect(model);
    EqPanelParts parts;
    parts.freq = EqRect{p.x + 10.0, p.y + 28.0, 100.0, 24.0};
    parts.gain = EqRect{p.x + p.w - 82.0, p.y + 28.0, 72.0, 24.0};
    parts.q = EqRect{p.x + p.w - 70.0, p.y + 3.0, 60.0, 18.0};
    return parts;
}

EqRect EqDynRowRect(const EqViewModel& model, int32_t row)
{
    const EqRect p = EqBandPanelRect(model);
    // Row 0 starts 4 units under the switch, and row 3 ends at 208, 8 units above the audition
    // button of the tall panel.
    return EqRect{p.x + 10.0, p.y + 104.0 + 26.0 * row, p.w - 20.0, 26.0};
}

EqRect EqDynSwitchRect(const EqViewModel& model)
{
    const EqRect p = EqBandPanelRect(model);
    return EqRect{p.x + 10.0, p.y + 76.0, p.w - 20.0, 24.0};
}

EqRect EqAuditionRect(const EqViewModel& model)
{
    const EqRect p = EqBandPanelRect(model);
    // Tied to the panel's bottom edge, so it starts 108 units down in the short panel and 216 in
    // the tall one.
    return EqRect{p.x + 10.0, p.y + p.h - 28.0, p.w - 20.0, 22.0};
}

EqHandleMarks EqHandleMarksOf(const EqViewModel& model, int32_t band)
{
    const int32_t b = ClampBand(band);
    const double hx = EqFreqToX(model.bands[b].freqHz);
    const double hy = EqGainToY(model, b);
    EqHandleMarks m;
    // True once the handle passes x 997.5, where a Q button on the right would cross the graph's
    // edge.
    m.left = hx + 58.5 > kEqGraphRight;
    const double qy = std::clamp(hy - 6.5, kEqGraphTop, kEqGraphBottom - 13.0);
    m.qRing = EqRect{m.left ? hx - 58.5 : hx + 45.5, qy, 13.0, 13.0};
    // A mark above needs the handle at y 77 or lower down. At y 60 it would start at 33, so it
    // goes below, to 69.
    const bool below = hy - 27.0 < kEqGraphTop;
    m.deleteMark = EqRect{m.left ? hx - 27.0 : hx + 9.0, below ? hy + 9.0 : hy - 27.0, 18.0, 18.0};
    return m;
}

EqRect EqQRingRect(const EqViewModel& model, int32_t band)
{
    return EqHandleMarksOf(model, band).qRing;
}

EqRect EqDeleteMarkRect(const EqViewModel& model)
{
    const int32_t b = EqSelectedBand(model);
    // An empty rectangle contains no point, so the hit test can use the result without a check of
    // its own.
    if (b < 0 || !model.bands[b].on)
        return EqRect{};
    return EqHandleMarksOf(model, b).deleteMark;
}

EqRect EqTypeChipRect(int32_t chip)
{
    if (chip < 0 || chip > 9)
        return EqRect{};
    return Chips().rects[chip];
}

EqRect EqAddBandRect()
{
    // Placed 14 units left of the last chip, so a longer chip label moves this button and the
    // delete button too.
    return EqRect{Chips().rects[9].x - 98.0, 526.0, 84.0, 34.0};
}

EqRect EqDeleteBandRect()
{
    return EqRect{Chips().rects[9].x - 190.0, 526.0, 84.0, 34.0};
}

std::string TypeChipLabel(int32_t group, int32_t slope)
{
    const int32_t g = group < 0 ? 0 : (group > 9 ? 9 : group);
    std::string label = kChipLabels[g];
    if ((g == 3 || g == 4) && slope > 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, " %d", static_cast<int>(slope));
        label += buf;
    }
    return label;
}

int32_t TypeGroupOf(int32_t type)
{
    switch (type) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
    case 4:
    case 5:
        return 3;
    case 6:
    case 7:
    case 8:
        return 4;
    case 9:
        return 5;
    case 10:
        return 6;
    case 11:
        return 7;
    case 12:
        return 8;
    case 13:
        return 9;
    default:
        return 0;
    }
}

int32_t TypeFromGroup(int32_t group, int32_t slope)
{
    switch (group) {
    case 1:
        return kEqLowShelf;
    case 2:
        return kEqHighShelf;
    case 3:
        // Any slope but 24 or 48 picks the 12 variant, so 36 gives kEqLowCut12. TypeGroupOf drops
        // the slope, so a caller going from type to group and back has to supply it.
        return slope == 24 ? kEqLowCut24 : (slope == 48 ? kEqLowCut48 : kEqLowCut12);
    case 4:
        return slope == 24 ? kEqHighCut24 : (slope == 48 ? kEqHighCut48 : kEqHighCut12);
    case 5:
        return kEqNotch;
    case 6:
        return kEqBandPass;
    case 7:
        return kEqTilt;
    case 8:
        return kEqAllPass;
    case 9:
        return kEqFlatTilt;
    default:
        return kEqBell;
    }
}

// The first match returns, so the order of the blocks settles overlaps: a panel field wins over a
// handle under it, and a handle wins over the curve running through it. Chips, buttons and knobs
// report sel even when it is negative, so the receiver has to check the band.
EqHit EqHitTest(const EqViewModel& model, double px, double py)
{
    const int32_t sel = EqSelectedBand(model);
    auto hit = [](int32_t kind, int32_t band = -1, int32_t index = -1) { return EqHit{kind, band, index}; };

    // 1. Header row.
    if (py >= 9.0 && py < 35.0) {
        if (px >= 1046.0 && px < 1164.0)
            return hit(kEqHitBypass);
        if (px >= 946.0 && px < 1004.0)
            return hit(kEqHitAB);
        if (px >= 318.0 && px < 388.0)
            return hit(kEqHitUndo);
        if (px >= 392.0 && px < 462.0)
            return hit(kEqHitRedo);
        if (px >= 466.0 && px < 536.0)
            return hit(kEqHitReset);
        if (px >= 596.0 && px < 714.0)
            return hit(kEqHitRange);
    }
    // 2. Mute and solo of the selected band.
    if (sel >= 0) {
        if (EqRect{24, 674, 64, 22}.contains(px, py))
            return hit(kEqHitMute, sel);
        if (EqRect{92, 674, 64, 22}.contains(px, py))
            return hit(kEqHitSolo, sel);
    }
    // 3. Phase invert and auto gain.
    if (px >= 402.0 && px < 514.0) {
        if (py >= 632.0 && py < 662.0)
            return hit(kEqHitPhaseInvert);
        if (py >= 664.0 && py < 694.0)
            return hit(kEqHitAutoGain);
    }
    // 4. Type chips.
    for (int32_t i = 0; i < 10; ++i)
        if (EqTypeChipRect(i).contains(px, py))
            return hit(kEqHitTypeChip, sel, i);
    // 5. Add and delete band.
    if (EqAddBandRect().contains(px, py))
        return hit(kEqHitAddDelete, sel, 0);
    if (EqDeleteBandRect().contains(px, py))
        return hit(kEqHitAddDelete, sel, 1);
    // 6. Knob columns of the bottom strip.
    {
        static const double kColumnX[3] = {961.0, 761.0, 561.0};
        for (int32_t j = 0; j < 3; ++j) {
            if (px >= kColumnX[j] && px < kColumnX[j] + 190.0) {
                // The field lies inside the knob's area (560 to 688), so it has to be tested
                // first. The point (600, 670) is in the column from 561 to 751 and returns the
                // value field with index 2; at y 600 the same x returns the knob.
                if (py >= 664.0 && py < 688.0)
                    return hit(kEqHitValueField, sel, j);
                if (py >= 560.0 && py < 688.0)
                    return hit(kEqHitKnob, sel, j);
            }
        }
    }
    // 7. Panel value fields, Q ring, delete mark.
    if (sel >= 0) {
        const EqPanelParts parts = EqBandPanelParts(model);
        if (parts.freq.contains(px, py))
            return hit(kEqHitValueField, sel, kEqFieldFreq);
        if (parts.gain.contains(px, py))
            return hit(kEqHitValueField, sel, kEqFieldGain);
        if (parts.q.contains(px, py))
            return hit(kEqHitValueField, sel, kEqFieldQ);
        if (model.bands[sel].on && EqQRingRect(model, sel).contains(px, py))
            return hit(kEqHitQRing, sel);
        if (EqDeleteMarkRect(model).contains(px, py))
            return hit(kEqHitDeleteMark, sel);
    }
    // 8. Handles, band 0 first.
    for (int32_t b = 0; b < kEqBandCount; ++b) {
        const double dx = px - EqFreqToX(model.bands[b].freqHz);
        const double dy = py - EqGainToY(model, b);
        // Compares squares, for a radius of 11 units. Where handles overlap, the lowest band
        // number wins.
        if (dx * dx + dy * dy <= 121.0)
            return hit(kEqHitHandle, b);
    }
    // 9. Dynamics switch, rows and audition of the panel.
    if (sel >= 0) {
        if (EqDynSwitchRect(model).contains(px, py))
            return hit(kEqHitDynSwitch, sel);
        // In the short panel the audition button covers 108 to 130 below the top, where row 0
        // would cover 104 to 130. The rows therefore count only while the tall panel is shown.
        if (model.bands[sel].on && model.bands[sel].dynOn) {
            for (int32_t r = 0; r < 4; ++r)
                if (EqDynRowRect(model, r).contains(px, py))
                    return hit(kEqHitValueField, sel, 3 + r);
        }
        if (EqAuditionRect(model).contains(px, py))
            return hit(kEqHitAudition, sel);
    }
    // 10. The graph: on the summed curve near an enabled band, else empty graph.
    if (px >= kEqGraphLeft && px <= kEqGraphRight && py >= kEqGraphTop && py <= kEqGraphBottom) {
        const double r = EqDisplayRange(model);
        const double y = EqGraphGainToY(EqSumResponseDb(model, EqGraphXToFreq(px)), r);
        // Accepts 9 units either side of the curve, about 0.48 dB at range 12.
        if (std::fabs(py - y) <= 9.0) {
            int32_t nearest = -1;
            double best = 0.0;
            for (int32_t b = 0; b < kEqBandCount; ++b) {
                if (!model.bands[b].on)
                    continue;
                const double d = std::fabs(EqFreqToX(model.bands[b].freqHz) - px);
                // The strict comparison keeps the lower band number on a tie.
                if (nearest < 0 || d < best) {
                    nearest = b;
                    best = d;
                }
            }
            // When the nearest enabled band is 300 units away or more, about 0.88 of a decade, the
            // point counts as empty graph.
            if (nearest >= 0 && best < 300.0)
                return hit(kEqHitCurve, nearest);
        }
        return hit(kEqHitGraph);
    }
    return hit(kEqHitNone);
}

double EqSumResponseDb(const EqViewModel& model, double freqHz)
{
    // Returns before the output gain is added, so bypass gives a flat 0 dB.
    if (model.bypass)
        return 0.0;
    bool soloAny = false;
    // Solo has to be known for all bands before the first one is judged, since one solo changes
    // whether the others count. A solo on a band that is off counts as well, as it does in
    // DesignEqBands.
    for (const BandSetting& b : model.bands)
        soloAny = soloAny || b.solo;
    const double rate = EqCurveSampleRate(model);
    double sum = 0.0;
    for (const BandSetting& b : model.bands) {
        if (b.mute || (soloAny && !b.solo) || !b.on)
            continue;
        BiquadCoeffs sections[4];
        const int32_t n = DesignEqFilter(b.type, rate, b.freqHz, b.gainDb, b.q, sections);
        // Adding dB multiplies the magnitudes, as for filters in series.
        for (int32_t i = 0; i < n && i < 4; ++i)
            sum += BiquadMagnitudeDb(sections[i], freqHz, rate);
    }
    return sum + model.outputDb;
}

}  // namespace qelmar::eq
