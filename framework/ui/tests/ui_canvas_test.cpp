/*
 * Checks the text layout, arc, rounded rectangle and gradient helpers with exact numbers, without
 * a real font or window. Text is measured at one unit per code point, so cut points and glyph
 * positions can be worked out by hand. The drawing helpers run on a RecordingCanvas whose calls
 * are read by index, so the tests fix the order of the drawing steps as well as their arguments.
 */
#include "framework/ui/ui_canvas.h"

#include "framework/text/arabic_text.h"
#include "framework/ui/recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qelmar::ui {
namespace {

using cui::DrawCall;
using cui::RecordingCanvas;

const Color kGold{232, 196, 106, 255};

// One unit per code point.
double CodePointWidth(const std::string& s)
{
    return static_cast<double>(DecodeUtf8(s).size());
}

TEST(UiCanvas, ReorderRtlRuns)
{
    // The inputs are in logical order and unshaped, since ReorderRtl only moves code points. In
    // the bracket case the first bracket opens a run of its own and comes out last, while the
    // second joins the Arabic run and is reversed with it.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"OUTPUT dB", "OUTPUT dB"},
        {"", ""},
        // digits break the Arabic run and come first; the space stays with the Arabic words
        {"قطع منخفض 24", "24 ضفخنم عطق"},
        // Arabic, space, Latin: Latin first, then the space and the reversed letters
        {"سلام abc", "abc مالس"},
        {"Q 1.00", "Q 1.00"},
        // a neutral after Arabic joins it; brackets are not mirrored
        {"(قمة)", ")ةمق("},
        {"اسم جديد: Night|", "Night| :ديدج مسا"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReorderRtl(c.in), c.out) << c.in;
}

TEST(UiCanvas, RtlNeutralsAndArabicRanges)
{
    const std::string neutrals = " %()+,-./:;[]|";
    int count = 0;
    // Counting over the whole range catches a neutral added by mistake; the loop after it catches
    // one that was dropped.
    for (uint32_t cp = 0; cp < 0x3000; ++cp)
        count += IsRtlNeutral(cp);
    EXPECT_EQ(count, 14);
    for (char ch : neutrals)
        EXPECT_TRUE(IsRtlNeutral(static_cast<uint32_t>(ch))) << ch;
    // Both ends of each range, then the nearest code points outside them, so an off-by-one in a
    // bound shows up.
    for (uint32_t cp : {0x0600u, 0x06FFu, 0xFB50u, 0xFDFFu, 0xFE70u, 0xFEFFu})
        EXPECT_TRUE(IsArabicCodePoint(cp)) << cp;
    for (uint32_t cp : {0x05FFu, 0x0700u, 0xFB4Fu, 0xFE00u, 0xFE6Fu, 0xFF00u, uint32_t('2')})
        EXPECT_FALSE(IsArabicCodePoint(cp)) << cp;
}

TEST(UiCanvas, LatinTextIsOneString)
{
    const TextLayout t = LayoutText("OUTPUT dB", 10, 100, cui::kAlignRight, CodePointWidth);
    EXPECT_FALSE(t.glyphByGlyph);
    EXPECT_EQ(t.shown, "OUTPUT dB");
    EXPECT_TRUE(t.glyphs.empty());
}

TEST(UiCanvas, ArabicGlyphsStartFromTheirSummedWidth)
{
    const std::string text = "قطع 24";  // 6 code points once shaped
    // The six glyphs measure 6 in a box of 50 starting at 100: right gives 144 and centre 100 +
    // (50 - 6) / 2 = 122. The unknown value 7 is treated as centred.
    const struct {
        int32_t align;
        double firstX;
    } cases[] = {{cui::kAlignLeft, 100}, {cui::kAlignRight, 100 + 50 - 6}, {cui::kAlignCenter, 100 + 22}, {7, 122}};
    for (const auto& c : cases) {
        const TextLayout t = LayoutText(text, 100, 50, c.align, CodePointWidth);
        ASSERT_TRUE(t.glyphByGlyph);
        ASSERT_EQ(t.glyphs.size(), 6u);
        EXPECT_DOUBLE_EQ(t.glyphs.front().x, c.firstX) << c.align;
        for (size_t i = 1; i < t.glyphs.size(); ++i)
            EXPECT_DOUBLE_EQ(t.glyphs[i].x, t.glyphs[i - 1].x + 1);
        // visual order: the digits are drawn first
        EXPECT_EQ(t.glyphs[0].utf8, "2");
        EXPECT_EQ(t.glyphs[1].utf8, "4");
    }
    // right-aligned Arabic ends exactly at x + w
    const TextLayout r = LayoutText(text, 100, 50, cui::kAlignRight, CodePointWidth);
    EXPECT_DOUBLE_EQ(r.glyphs.back().x + 1, 150);
}

TEST(UiCanvas, CutKeepsTheFirstLettersOfArabic)
{
    // "ابجدهو" at width 5: the logical end goes, so alef and beh stay; "..." sits at the visual left
    const TextLayout t = LayoutText("ابجدهو", 0, 5, cui::kAlignLeft, CodePointWidth);
    // The dots take 3 of the 5 units, which leaves two letters: candidates of 8, 7 and 6 units are
    // refused before the one of 5.
    EXPECT_EQ(t.shown, ReorderRtl(ShapeArabic("اب") + "..."));
    EXPECT_EQ(t.shown.substr(0, 3), "...");
    std::string alef;
    AppendUtf8(alef, DecodeUtf8(ShapeArabic("ا")).front());
    EXPECT_EQ(t.shown.substr(t.shown.size() - alef.size()), alef);

    // Latin is cut at its right end as before
    EXPECT_EQ(LayoutText("Hello world", 0, 8, cui::kAlignLeft, CodePointWidth).shown, "Hello...");
    // nothing fits: "..." alone; w <= 0 never cuts
    EXPECT_EQ(LayoutText("Hello", 0, 2, cui::kAlignLeft, CodePointWidth).shown, "...");
    EXPECT_EQ(LayoutText("Hello world", 0, 0, cui::kAlignLeft, CodePointWidth).shown, "Hello world");
    EXPECT_EQ(LayoutText("Hello world", 0, -3, cui::kAlignLeft, CodePointWidth).shown, "Hello world");
    // a text that fits is left alone
    EXPECT_EQ(LayoutText("Hello", 0, 5, cui::kAlignLeft, CodePointWidth).shown, "Hello");
}

TEST(UiCanvas, ArcSegments)
{
    // n = int(|span| / 1.5), 9 below 10, gives n + 1 segments: 5 degrees 10, 30 degrees 21, 90 degrees 61
    const struct {
        double start, end;
        size_t segments;
    } cases[] = {{0, 5, 10}, {0, 30, 21}, {0, 90, 61}, {200, 340, 94}, {90, -90, 121}, {0, 0, 10}};
    // There is one more point than segments. For 200 to 340 degrees, int(140 / 1.5) = 93 gives 94
    // segments and 95 points; a backward span counts by its absolute size.
    for (const auto& c : cases)
        EXPECT_EQ(ArcPoints(10, 20, 4, c.start, c.end).size(), c.segments + 1) << c.start << " " << c.end;
    const auto quarter = ArcPoints(10, 20, 4, 0, 90);
    ASSERT_EQ(quarter.size(), 62u);
    EXPECT_NEAR(quarter.front().x, 14, 1e-12);
    EXPECT_NEAR(quarter.front().y, 20, 1e-12);
    // 90 degrees is clockwise on screen: straight down
    EXPECT_NEAR(quarter.back().x, 10, 1e-12);
    EXPECT_NEAR(quarter.back().y, 24, 1e-12);
    // A NaN span counts as zero steps, so the minimum applies: 10 segments, 11 points.
    EXPECT_EQ(ArcPoints(0, 0, 1, 0, std::nan("")).size(), 11u);
}

TEST(UiCanvas, RoundRectParts)
{
    {
        // A radius of exactly 0.5 still gives the plain rectangle, as rounding starts above it.
        RecordingCanvas c;
        FillRoundRectParts(c, 10, 20, 40, 10, 0.5, kGold);
        StrokeRoundRectParts(c, 10, 20, 40, 10, 0.5, kGold, 1.5);
        ASSERT_EQ(c.calls.size(), 2u);
        EXPECT_EQ(c.calls[0].op, DrawCall::FillRect);
        EXPECT_EQ(c.calls[1].op, DrawCall::StrokeRect);
        EXPECT_EQ(c.calls[1].lineWidth, 1.5);
    }
    {
        // radius 100 on 40 x 10: r = 5
        RecordingCanvas c;
        FillRoundRectParts(c, 10, 20, 40, 10, 100, kGold);
        ASSERT_EQ(c.calls.size(), 6u);
        // The upright band loses r on both sides: x = 10 + 5 and w = 40 - 10. The level band loses
        // 2 * 5 of its height of 10, so its height is 0.
        EXPECT_EQ(c.calls[0].x, 15);
        EXPECT_EQ(c.calls[0].w, 30);
        EXPECT_EQ(c.calls[1].y, 25);
        EXPECT_EQ(c.calls[1].h, 0);
        const double centres[4][2] = {{15, 25}, {45, 25}, {15, 25}, {45, 25}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(c.calls[2 + i].op, DrawCall::FillCircle);
            EXPECT_EQ(c.calls[2 + i].x, centres[i][0]);
            EXPECT_EQ(c.calls[2 + i].y, centres[i][1]);
            EXPECT_EQ(c.calls[2 + i].w, 5);
        }
    }
    {
        RecordingCanvas c;
        StrokeRoundRectParts(c, 0, 0, 40, 20, 6, kGold, 1);
        ASSERT_EQ(c.calls.size(), 8u);
        EXPECT_EQ(c.count(DrawCall::Line), 4u);
        // The centres lie 6 in from the sides of the 40 x 20 box. The order is clockwise from the
        // top left, and the arcs come after the four lines.
        const double arcs[4][4] = {{6, 6, 180, 270}, {34, 6, 270, 360}, {34, 14, 0, 90}, {6, 14, 90, 180}};
        for (int i = 0; i < 4; ++i) {
            const DrawCall& a = c.calls[4 + i];
            EXPECT_EQ(a.op, DrawCall::StrokeArc);
            EXPECT_EQ(a.x, arcs[i][0]);
            EXPECT_EQ(a.y, arcs[i][1]);
            EXPECT_EQ(a.w, 6);
            EXPECT_EQ(a.startDeg, arcs[i][2]);
            EXPECT_EQ(a.endDeg, arcs[i][3]);
        }
    }
}

TEST(UiCanvas, GradientStrips)
{
    RecordingCanvas c;
    // With 64 strips over a height of 64 each step is 1 and each strip is 1 + 0.6 high. The last
    // strip has blue 255 * 63.5 / 64 = 253.007, cut to 253.
    FillVerticalGradientStrips(c, 0, 100, 10, 64, Color{0, 0, 0, 0}, Color{64, 128, 255, 255});
    ASSERT_EQ(c.calls.size(), 64u);
    EXPECT_EQ(c.calls[0].y, 100);
    EXPECT_DOUBLE_EQ(c.calls[0].h, 1.6);
    EXPECT_EQ(c.calls[63].y, 163);
    // t = 0.5/64 then 63.5/64, truncated
    EXPECT_EQ(c.calls[0].color.g, 1);
    EXPECT_EQ(c.calls[63].color.r, 63);
    EXPECT_EQ(c.calls[63].color.b, 253);
    EXPECT_EQ(c.calls[63].color.a, 253);

    RecordingCanvas flat;
    // The strip count does not follow the height: 32 units still give 64 strips.
    FillVerticalGradientStrips(flat, 0, 0, 10, 32, kGold, kGold);
    ASSERT_EQ(flat.calls.size(), 64u);
    for (const auto& d : flat.calls)
        EXPECT_EQ(d.color.g, 196);
}

TEST(UiCanvas, RecordingKeepsTheExtraOperations)
{
    RecordingCanvas rc;
    // The calls go through the base class, so virtual dispatch is tested too. Four entries in the
    // list mean that no operation was broken up into its parts.
    Canvas& c = rc;
    c.fillRoundRect(1, 2, 3, 4, 5, kGold);
    c.strokeRoundRect(1, 2, 3, 4, 6, kGold, 1.2);
    c.fillVerticalGradient(1, 2, 3, 4, kGold, Color{1, 2, 3, 4});
    c.strokeArc(5, 6, 7, 30, 60, kGold, 2);
    ASSERT_EQ(rc.calls.size(), 4u);
    EXPECT_EQ(rc.calls[0].op, DrawCall::FillRoundRect);
    EXPECT_EQ(rc.calls[0].radius, 5);
    EXPECT_EQ(rc.calls[1].op, DrawCall::StrokeRoundRect);
    EXPECT_EQ(rc.calls[1].lineWidth, 1.2);
    EXPECT_EQ(rc.calls[2].op, DrawCall::FillVerticalGradient);
    EXPECT_EQ(rc.calls[2].color2.a, 4);
    EXPECT_EQ(rc.calls[3].op, DrawCall::StrokeArc);
    EXPECT_EQ(rc.calls[3].endDeg, 60);
}

}  // namespace
}  // namespace qelmar::ui
