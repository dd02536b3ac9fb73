// Level meters, the header row and the preset menu.
#include "eq/view/eq_painters.h"

#include "eq/view/eq_painters_common.h"

#include <algorithm>
#include <cmath>

namespace qelmar::eq {

using namespace eqpaint;
using ui::Color;

// Places a level on the 400 pixel meter column: 0 dB at y 50, -60 dB at y 450, levels outside that
// range at the nearer end. For -15 dB it gives 50 + 400 * 15 / 60 = 150. Bars, hold line and scale
// numbers all use it, which keeps them aligned.
double EqMeterY(double db)
{
    return 50 + 400 * (-Clamp(db, -60, 0)) / 60;
}

// Gives each level zone a flat colour and blends linearly across the 2 dB between neighbouring
// zones, so a bar shows no hard colour step.
Color EqMeterColor(double m)
{
    // The second argument is the whole change over the blend, not the target colour, so at u = 1
    // every channel has to land on the next zone's value, as in 75 + 157 = 232. At -12 dB u is 0.5
    // and the result is 153, 193, 114.
    auto mix = [](double a, double b, double u) { return static_cast<int32_t>(a + b * u); };
    if (m <= -13)
        return Color{75, 191, 122, 255};
    if (m <= -11) {
        const double u = (m + 13) / 2;
        return Color{mix(75, 157, u), mix(191, 5, u), mix(122, -16, u), 255};
    }
    if (m <= -7)
        return Color{232, 196, 106, 255};
    if (m <= -5) {
        const double u = (m + 7) / 2;
        return Color{mix(232, -8, u), mix(196, -68, u), mix(106, -43, u), 255};
    }
    if (m <= -4)
        return Color{224, 128, 63, 255};
    if (m <= -2) {
        const double u = (m + 4) / 2;
        return Color{mix(224, -7, u), mix(128, -45, u), mix(63, 16, u), 255};
    }
    return Color{217, 83, 79, 255};
}

void PaintEqMeters(ui::Canvas& c, const EqViewModel& m)
{
    const struct {
        double x;
        double level;
    } bars[2] = {{1131, m.meters.inputPeakDb}, {1150, m.meters.outputPeakDb}};
    for (const auto& bar : bars) {
        c.fillRect(bar.x, 50, 12, 400, Color{19, 24, 31, 255});
        // The negated comparison also catches a NaN level, which then leaves the trough empty.
        if (!m.metersValid || !(bar.level > -60))
            continue;
        const double top = EqMeterY(std::min(bar.level, 0.0));
        const double h = 450 - top;
        // The filled part is cut into 60 segments whatever its height: at -30 dB h is 200, so each
        // takes 3.33 pixels including a 1 pixel gap. Below -42 dB less than one pixel would
        // remain, and the 1.0 minimum keeps the segments visible.
        for (int i = 1; i <= 60; ++i) {
            const double y1 = 450 - i * h / 60, y0 = 450 - (i - 1) * h / 60;
            // Inverse of EqMeterY at the segment's middle, so y 150 reads back as -15 dB and the
            // colour depends on height alone.
            const double level = ((y0 + y1) / 2 - 50) * (-60) / 400;
            c.fillRect(bar.x + 1, y1, 10, std::max(y0 - y1 - 1, 1.0), EqMeterColor(level));
        }
    }
    if (m.metersValid) {
        const double y = EqMeterY(m.meters.outputPeakHoldDb);
        c.line(1131, y, 1162, y, Color{244, 246, 249, 200}, 1.4);
    }
    for (int d : {0, -6, -12, -24, -40, -60})
        c.text(std::to_string(d), 1098, EqMeterY(d) - 6, 30, 12, cui::kAlignRight, 9.5, false, kEnglishGrey2);
    const Color label{150, 162, 176, 255};
    c.text("الذروة", 1066, 454, 96, 12, cui::kAlignRight, 10, false, label);
    c.text(m.metersValid ? Printf("PEAK %.1f", m.meters.outputPeakDb) : std::string("PEAK"), 1066, 466, 96, 11,
           cui::kAlignRight, 8.5, false, kEnglishGrey2);
    c.text("الفعال", 1066, 480, 96, 12, cui::kAlignRight, 10, false, label);
    c.text(m.metersValid ? Printf("RMS %.1f", m.meters.outputRmsDb) : std::string("RMS"), 1066, 492, 96, 11,
           cui::kAlignRight, 8.5, false, kEnglishGrey2);
}

void PaintEqHeader(ui::Canvas& c, const EqViewModel& m, const EqCommandState& commands)
{
    if (m.hasLogo) {
        c.logo(18, 8, 26, 28);
    } else {
        c.fillRoundRect(18, 8, 26, 28, 5, kGold);
        c.text("Q", 18, 12, 26, 20, cui::kAlignCenter, 14, true, Color{10, 14, 19, 255});
    }
    c.text("معادل", 54, 3, 140, 20, cui::kAlignLeft, 14.5, true, kGold);
    c.text("Qelmar EQ", 54, 22, 150, 14, cui::kAlignLeft, 9, false, Color{111, 124, 140, 255});

    // undo and redo are dimmed while there is nothing to undo or redo
    c.text("تراجع", 318, 16, 70, 14, cui::kAlignCenter, 11, false, commands.canUndo ? kLightGrey : kMuted);
    c.text("إعادة", 392, 16, 70, 14, cui::kAlignCenter, 11, false, commands.canRedo ? kLightGrey : kMuted);
    c.text("تصفير", 466, 16, 70, 14, cui::kAlignCenter, 11, false, kLightGrey);

    c.fillRect(596, 9, 118, 26, kButtonOff);
    c.text("المدى", 602, 16, 40, 14, cui::kAlignRight, 10.5, false, kLightGrey);
    c.text(Printf("±%g dB", m.displayRangeDb), 648, 16, 44, 14, cui::kAlignLeft, 10.5, false, kNearWhite);

    c.fillRect(770, 9, 168, 26, kButtonOff);
    if (!m.presetMenu.currentName.empty()) {
        c.text(m.presetMenu.currentName, 782, 12, 124, 14, cui::kAlignLeft, 10.5, true, kGold);
        c.text("الإعدادات", 782, 25, 124, 10, cui::kAlignLeft, 6.8, false, kLightGrey);
    } else {
        c.text("الإعدادات", 782, 16, 124, 14, cui::kAlignLeft, 11, false, kLightGrey);
    }
    c.polyline({{918, 19}, {923, 25}, {928, 19}}, kGold, 1.6);

    // A/B with the active set in gold
    c.fillRoundRect(946, 9, 58, 26, 8, kButtonOff);
    c.text("A", 946, 15.5, 29, 17, cui::kAlignCenter, 11, commands.abIsA, commands.abIsA ? kGold : kLightGrey);
    c.text("B", 975, 15.5, 29, 17, cui::kAlignCenter, 11, !commands.abIsA, commands.abIsA ? kLightGrey : kGold);
    c.line(975, 15, 975, 29, Color{44, 52, 62, 255}, 1);

    c.fillRect(1046, 9, 118, 26, kButtonOff);
    c.fillCircle(1064, 22, 3.4, m.bypass ? kMuted : kGold);
    c.text(m.bypass ? "مكتوم" : "تشغيل", 1072, 16, 84, 14, cui::kAlignCenter, 11, true, m.bypass ? kLightGrey : kGold);
}

void PaintEqPresetMenu(ui::Canvas& c, const PresetMenuState& menu)
{
    if (!menu.open)
        return;
    // The size is capped before it is narrowed to 32 bits.
    const int32_t n = static_cast<int32_t>(std::min<size_t>(menu.entries.size(), 100000));
    // One extra row is reserved for saving a new preset: 3 entries give 4 rows and a height of
    // 112. With 20 entries there are 13 rows, and the save row comes into view only at scroll 8,
    // where 8 + 12 equals n.
    const int32_t rows = std::min(n, 12) + 1;
    const double h = 28.0 * rows;
    c.fillRoundRect(770, 41, 300, h, 8, Color{13, 18, 25, 250});
    c.strokeRoundRect(770, 41, 300, h, 8, Color{40, 49, 61, 255}, 1);
    const int32_t scroll = std::max(menu.scroll, 0);
    for (int32_t i = 0; i < rows; ++i) {
        const double y = 41 + 28.0 * i;
        // Added in 64 bits, so a very large scroll cannot overflow; it simply lands past n and
        // draws the save row first.
        const int64_t k = static_cast<int64_t>(scroll) + i;
        if (k < n) {
            const PresetEntry& e = menu.entries[static_cast<size_t>(k)];
            // The match is by name, so entries that share the current name are all highlighted.
            const bool current = e.name == menu.currentName;
            c.text(e.name, 784, y + 9, 252, 18, cui::kAlignLeft, 13, current, current ? kGold : kNearWhite);
            if (e.isUser) {
                // The cross sits to the right of x 1042, the limit beyond which pressPresets
                // deletes a user entry instead of loading it. Move the two together.
                const Color cross{111, 124, 140, 255};
                c.line(1048.6, y + 10.6, 1055.4, y + 17.4, cross, 1.2);
                c.line(1048.6, y + 17.4, 1055.4, y + 10.6, cross, 1.2);
            }
        } else {
            c.text(menu.naming ? "اسم جديد: " + menu.typedName + "|" : std::string("+ حفظ الإعداد الحالي"), 784, y + 9,
                   272, 18, cui::kAlignLeft, 13, false, kGold);
            break;  // the new-preset row is the last one
        }
    }
}

}  // namespace qelmar::eq
