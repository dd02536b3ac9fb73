/*
 * Draws the maximizer's view on a 1180 by 700 canvas from a MaxViewModel that the painters only
 * read. PaintMaxMain lays down the background, then the header, the history plot, three meters and
 * a strip of five knobs, later parts covering earlier ones. Grid and ceiling lines get their
 * heights from MaxPlotY, MaxLevelY and MaxReductionY, while the meter bars repeat the same
 * 460-pixel span in their own sums, so a change of scale must be made in both places.
 */
#include "maximizer/view/max_painters.h"

#include "framework/dsp_math.h"
#include "framework/ui/palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qelmar::maximizer {
namespace {

using cui::Color;
using namespace palette;

const Color kTick{43, 53, 66, 255};
const Color kPanel{8, 11, 16, 255};
const Color kCaption{168, 180, 196, 255};
const Color kRed{217, 83, 79, 255};
const Color kGreen{75, 191, 122, 255};
const Color kKnobFace{16, 21, 29, 255};

void PaintHeader(cui::Canvas& c, const MaxViewModel& m)
{
    if (m.hasLogo) {
        c.logo(16, 8, 71, 31);
    } else {
        cui::FillRoundRect(c, 16, 8, 71, 31, 6, kGold);
        c.text("Q", 16, 13, 71, 20, cui::kAlignCenter, 16, true, kBackground);
    }
    c.text("ماكسميزر", 97, 6, 200, 22, cui::kAlignLeft, 17, true, kGold);
    c.text("Qelmar Maximizer", 99, 26.5, 330, 14, cui::kAlignLeft, 11.5, false, kPaleGold);

    cui::FillRoundRect(c, 730, 7, 150, 32, 0, m.truePeakOn ? kGold : kButtonOff);
    c.text("الذروة الحقيقية", 730, 16, 150, 18, cui::kAlignCenter, 12, m.truePeakOn, m.truePeakOn ? kInk : kLightGrey);

    // The button is lit while the plugin is processing, so its colours run opposite to bypassOn,
    // unlike the true-peak button.
    cui::FillRoundRect(c, 1072, 7, 84, 32, 0, m.bypassOn ? kButtonOff : kGold);
    c.text(m.bypassOn ? "مكتوم" : "تشغيل", 1072, 16, 84, 18, cui::kAlignCenter, 12, !m.bypassOn,
           m.bypassOn ? kLightGrey : kInk);
}

void PaintPlot(cui::Canvas& c, const MaxViewModel& m)
{
    c.fillRect(24, 58, 800, 530, kPanel);
    cui::StrokeRoundRect(c, 24, 58, 800, 530, 9, kBorder, 1);
    for (int d = 0; d >= -36; d -= 6) {
        const double y = MaxPlotY(d);
        c.line(70, y, 810, y, d == 0 ? kTick : kBorder, 1);
        c.text(std::to_string(d), 30, y - 7, 36, 12, cui::kAlignRight, 10.5, false, kGrey);
    }
    for (int k = 1; k <= 5; ++k) {
        const double x = 70 + 740.0 * k / 6;
        c.line(x, 88, x, 572, kBorder, 1);
    }
    for (int k = 0; k < 62; ++k)
        c.line(70 + 12.0 * k, 88, std::min(810.0, 76 + 12.0 * k), 88, kDarkGold, 1.2);

    const double yc = MaxPlotY(m.values[kMaxCeiling]);
    for (int k = 0; k < 74; ++k)
        c.line(70 + 10.0 * k, yc, 75 + 10.0 * k, yc, kPaleGold, 1.3);
    c.text("السقف", 764, yc - 15, 44, 12, cui::kAlignRight, 10, false, kPaleGold);

    // The input curve goes first so that the output curve lies over it where they meet; bypass
    // mutes only the output.
    PaintMaxHistory(c, m.inputHistory, Color{150, 158, 170, 200}, 1.4);
    PaintMaxHistory(c, m.outputHistory, m.bypassOn ? kMuted : kGold, 1.8);

    c.fillRect(38, 67, 10, 3, Color{150, 158, 170, 255});
    c.text("إدخال", 46, 61, 40, 14, cui::kAlignLeft, 10.5, false, kLightGrey);
    c.fillRect(100, 67, 10, 3, kGold);
    c.text("إخراج", 108, 61, 40, 14, cui::kAlignLeft, 10.5, false, kLightGrey);
}

void PaintTicks(cui::Canvas& c, double x0, double y, const std::string& label)
{
    c.line(x0 + 4, y, x0 + 14, y, kTick, 1);
    c.line(x0 + 90, y, x0 + 100, y, kTick, 1);
    c.text(label, x0, y - 6, 104, 12, cui::kAlignCenter, 10, false, kGrey);
}

// index 0 is input, 1 is gain reduction and 2 is output. Panels are 104 wide at a pitch of 108, so
// they start at 836, 944 and 1052.
void PaintMeter(cui::Canvas& c, const MaxViewModel& m, int index)
{
    static const char* const kCaptions[3] = {"إدخال", "تخفيض", "إخراج"};
    const double x0 = 836 + 108.0 * index;
    const double ceiling = m.values[kMaxCeiling];
    c.fillRect(x0, 58, 104, 530, kPanel);
    cui::StrokeRoundRect(c, x0, 58, 104, 530, 9, kBorder, 1);
    c.text(kCaptions[index], x0, 66, 104, 14, cui::kAlignCenter, 11, false, kCaption);

    cui::FillRoundRect(c, x0 + 8, 84, 88, 22, 5, kPanel);
    cui::StrokeRoundRect(c, x0 + 8, 84, 88, 22, 5, kPanelEdge, 1);
    std::string text;
    Color color = kNearWhite;
    if (index == 0) {
        text = Printf("%.1f", m.inputPeakHold);
        color = m.inputPeakHold > ceiling ? kGold : kNearWhite;
    } else if (index == 1) {
        // Anything up to 0.05 is shown as a plain zero; a hold of 0.04 would otherwise print as
        // "-0.0".
        if (m.reductionMaxHold > 0.05) {
            text = Printf("-%.1f", m.reductionMaxHold);
            color = kRed;
        } else {
            text = "0.0";
            color = kLightGrey;
        }
    } else {
        text = Printf("%.1f", m.outputPeakHold);
        // Only true-peak mode judges the output. With a ceiling of -1, a hold of 0.2 is red, -0.9
        // is gold and -0.97 is green, since 0.05 of overshoot is tolerated.
        if (m.truePeakOn)
            color = m.outputPeakHold > 0 ? kRed : m.outputPeakHold > ceiling + 0.05 ? kGold : kGreen;
    }
    c.text(text, x0 + 8, 87, 88, 16, cui::kAlignCenter, 12, true, color);

    if (index == 1) {
        for (int r = 0; r <= 18; r += 6)
            PaintTicks(c, x0, MaxReductionY(r), r == 0 ? std::string("0") : "-" + std::to_string(r));
        // Reduction hangs down from the 0 mark at 116: 9 dB gives 230 pixels, half the scale.
        c.fillRect(x0 + 34, 116, 36, 460 * Clamp(m.values[kMaxGainReduction], 0, 18) / 18, kRed);
        // MaxReductionY does not clamp, so the hold is capped here to keep its marker on the
        // scale.
        const double h = std::min(m.reductionHold, 18.0);
        if (h > 0.1)
            c.fillRect(x0 + 30, MaxReductionY(h) - 1, 44, 3, kNearWhite);
        return;
    }
    for (int d = 0; d >= -36; d -= 6)
        PaintTicks(c, x0, MaxLevelY(d), std::to_string(d));
    const double v = m.values[index == 0 ? kMaxInputPeak : kMaxOutputPeak];
    // Levels grow upward from 576: -9 dB gives 27 / 36 of 460, or 345 pixels.
    const double height = 460 * Clamp((v + 36) / 36, 0, 1);
    c.fillRect(x0 + 34, 576 - height, 36, height, v > -3 ? kGold : kDarkGold);
    const double yc = MaxLevelY(ceiling);
    c.line(x0 + 26, yc, x0 + 78, yc, kNearWhite, 1.5);
}

}  // namespace

// Maps 0 dB to 88 and -36 dB to 572, so -18 lands on 330. Values outside that range stick to the
// nearest edge, which keeps the curves inside the plot.
double MaxPlotY(double db)
{
    return 88 + 484 * (-Clamp(db, -36, 0) / 36);
}

double MaxLevelY(double db)
{
    return 576 - 460 * Clamp((db + 36) / 36, 0, 1);
}

// Takes reduction as a positive amount, so 6 dB lies near 269, below the 0 mark. Callers must stay
// within 0 to 18.
double MaxReductionY(double db)
{
    return 116 + 460 * db / 18;
}

// The sweep covers 270 degrees, from lower left to lower right. Since y grows downward, a
// normalized 0.5 gives 1.5 pi, which points straight up.
double MaxKnobAngle(int32_t id, double plain)
{
    const double t = Clamp(MaxPlainToNormalized(id, plain), 0, 1);
    return 0.75 * kPi + 1.5 * kPi * t;
}

std::string FormatMaxValue(int32_t id, double v)
{
    switch (id) {
    case kMaxRelease:
        return v >= 1000 ? std::string("1.00 s") : Printf("%.0f ms", v);
    case kMaxGain:
        return Printf("+%.1f dB", v);
    case kMaxCharacter:
    case kMaxWidth:
        return Printf("%.0f %%", v);
    default:
        return Printf("%.1f dB", v);
    }
}

// The newest value sits at x = 810 and older ones step left by 740 / 219, so 220 values fill the
// plot back to x = 70. A shorter history stays against the right edge, and fewer than two values
// draw nothing.
void PaintMaxHistory(cui::Canvas& canvas, const std::vector<float>& values, const Color& color, double width)
{
    const size_t n = values.size();
    if (n < 2)
        return;
    std::vector<cui::Point> points(n);
    for (size_t i = 0; i < n; ++i)
        points[i] = cui::Point{810 - static_cast<double>(n - 1 - i) * (740.0 / 219.0), MaxPlotY(values[i])};
    canvas.polyline(points, color, width);
}

void PaintMaxKnob(cui::Canvas& canvas, const MaxViewModel& model, int32_t column)
{
    static const char* const kCaptions[5] = {"الكسب", "الطابع", "العرض", "السقف", "التحرير"};
    if (column < 0 || column > 4)
        return;
    // The column doubles as the parameter id for the value, angle and text, so the captions must
    // keep the order of ids 0 to 4.
    const int32_t k = column;
    const double cx = MaxKnobCentreX(column);
    canvas.fillCircle(cx, 628, 24, kKnobFace);
    canvas.strokeCircle(cx, 628, 24, kBorder, 1.5);
    cui::StrokeKnobArc(canvas, cx, 628, 29, 0.75 * kPi, 2.25 * kPi, 48, cui::AngleUnit::Radians, kBorder, 3);
    const double theta = MaxKnobAngle(k, model.values[k]);
    cui::StrokeKnobArc(canvas, cx, 628, 29, 0.75 * kPi, theta, 48, cui::AngleUnit::Radians, kGold, 3.5);
    canvas.line(cx + 8 * std::cos(theta), 628 + 8 * std::sin(theta), cx + 21 * std::cos(theta),
                628 + 21 * std::sin(theta), kNearWhite, 2.5);
    canvas.text(kCaptions[k], cx - 111.2, 662, 222.4, 15, cui::kAlignCenter, 11.5, false, kCaption);
    canvas.text(FormatMaxValue(k, model.values[k]), cx - 111.2, 678, 222.4, 16, cui::kAlignCenter, 12.5, true,
                kNearWhite);
}

void PaintMaxMain(cui::Canvas& canvas, const MaxViewModel& model)
{
    // This opaque fill covers the full canvas and must stay first.
    canvas.fillRect(0, 0, 1180, 700, kBackground);
    PaintHeader(canvas, model);
    PaintPlot(canvas, model);
    for (int i = 0; i < 3; ++i)
        PaintMeter(canvas, model, i);
    canvas.fillRect(0, 596, 1180, 104, Color{9, 12, 17, 255});
    canvas.line(0, 596, 1180, 596, Color{23, 29, 37, 255}, 1);
    for (int32_t r = 0; r < 5; ++r)
        PaintMaxKnob(canvas, model, r);
}

// PaintMaxMain does not draw the list, so it has to be painted afterwards or the background would
// cover it.
void PaintMaxPresetList(cui::Canvas& canvas, const PresetMenuState& menu)
{
    PaintPresetList(canvas, MaxPresetLayout(), menu);
}

}  // namespace qelmar::maximizer
