#include "framework/dsp_math.h"
#include "framework/ui/canvas.h"
#include "framework/ui/recording_canvas.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qelmar::cui {
namespace {

const Color kWhite{255, 255, 255, 255};

TEST(Canvas, ColorUsesLowByte)
{
    EXPECT_EQ(ColorByte(300), 44);
    EXPECT_EQ(ColorByte(-1), 255);
    EXPECT_EQ(ColorByte(0), 0);
    EXPECT_EQ(ColorByte(255), 255);
}

TEST(Canvas, FillRoundRectCases)
{
    {
        RecordingCanvas c;
        FillRoundRect(c, 0, 0, 20, 10, 0.4, kWhite);
        ASSERT_EQ(c.calls.size(), 1u);
        EXPECT_EQ(c.calls[0].w, 20);
    }
    {
        RecordingCanvas c;
        FillRoundRect(c, 0, 0, 0, 10, 3, kWhite);
        EXPECT_TRUE(c.calls.empty());
    }
    {
        // radius 100 on 20 x 10: r = 5; two body rects (h - 2r = 0 skips the second) and 2 x 5 rows
        RecordingCanvas c;
        FillRoundRect(c, 10, 20, 20, 10, 100, kWhite);
        ASSERT_EQ(c.calls.size(), 1u + 10u);
        EXPECT_EQ(c.calls[0].x, 15);
        EXPECT_EQ(c.calls[0].w, 10);
        // first row: d = 5 - sqrt(25 - 4.5^2)
        const double d = 5 - std::sqrt(25 - 4.5 * 4.5);
        EXPECT_DOUBLE_EQ(c.calls[1].x, 10 + d);
        EXPECT_DOUBLE_EQ(c.calls[1].y, 20);
        EXPECT_DOUBLE_EQ(c.calls[2].y, 29);
        EXPECT_DOUBLE_EQ(c.calls[1].w, 20 - 2 * d);
    }
}

TEST(Canvas, StrokeRoundRectSegments)
{
    RecordingCanvas flat;
    StrokeRoundRect(flat, 0, 0, 40, 20, 0, kWhite, 1);
    EXPECT_EQ(flat.count(DrawCall::Line), 4u);

    RecordingCanvas round;
    StrokeRoundRect(round, 0, 0, 40, 20, 4, kWhite, 2);
    ASSERT_EQ(round.count(DrawCall::Line), 4u + 32u);
    // top edge, then the top-left corner's first segment starts at (cx - r, cy)
    EXPECT_EQ(round.calls[0].x, 4);
    EXPECT_EQ(round.calls[0].w, 36);
    EXPECT_NEAR(round.calls[4].x, 0, 1e-12);
    EXPECT_NEAR(round.calls[4].y, 4, 1e-12);
    // the eighth segment of the first corner ends at (cx, cy - r)
    EXPECT_NEAR(round.calls[11].w, 4, 1e-12);
    EXPECT_NEAR(round.calls[11].h, 0, 1e-12);
}

// One unit per byte: easy widths for the shortening rule.
double ByteWidth(const std::string& s)
{
    return static_cast<double>(s.size());
}

// The same quarter-to-full sweep in either unit, and a degenerate step count.
TEST(Canvas, StrokeKnobArcPoints)
{
    const struct {
        AngleUnit unit;
        double a0, a1;
        int steps;
    } cases[] = {
        {AngleUnit::Radians, 0.75 * kPi, 2.25 * kPi, 48},
        {AngleUnit::Degrees, 135, 405, 44},
        {AngleUnit::Radians, 0.75 * kPi, 0.75 * kPi, 4},  // an empty sweep: every point at the start
    };
    for (const auto& k : cases) {
        RecordingCanvas c;
        StrokeKnobArc(c, 100, 200, 30, k.a0, k.a1, k.steps, k.unit, kWhite, 3.5);
        ASSERT_EQ(c.calls.size(), 1u);
        const DrawCall& d = c.calls[0];
        EXPECT_EQ(d.op, DrawCall::Polyline);
        EXPECT_EQ(d.lineWidth, 3.5);
        ASSERT_EQ(d.points.size(), static_cast<size_t>(k.steps) + 1);
        const double toRad = k.unit == AngleUnit::Degrees ? kPi / 180 : 1.0;
        for (size_t i = 0; i < d.points.size(); ++i) {
            const double a = (k.a0 + static_cast<double>(i) * (k.a1 - k.a0) / k.steps) * toRad;
            EXPECT_NEAR(d.points[i].x, 100 + 30 * std::cos(a), 1e-9) << i;
            EXPECT_NEAR(d.points[i].y, 200 + 30 * std::sin(a), 1e-9) << i;
        }
        // starts lower left of the centre (y grows downwards)
        EXPECT_LT(d.points.front().x, 100);
        EXPECT_GT(d.points.front().y, 200);
    }
    RecordingCanvas none;
    StrokeKnobArc(none, 0, 0, 10, 0, 1, 0, AngleUnit::Radians, kWhite, 1);
    EXPECT_TRUE(none.calls.empty());
}

TEST(Canvas, FitTextToWidth)
{
    EXPECT_EQ(FitTextToWidth("Hello world", 0, ByteWidth), "Hello world");
    EXPECT_EQ(FitTextToWidth("Hello", 5, ByteWidth), "Hello");
    EXPECT_EQ(FitTextToWidth("Hello world", 8, ByteWidth), "Hello...");
    EXPECT_EQ(FitTextToWidth("Hello", 2, ByteWidth), "...");
    // multi-byte code points are removed whole
    const std::string arabic = "\xD8\xA8\xD8\xA8\xD8\xA8";  // three BEH
    EXPECT_EQ(FitTextToWidth(arabic, 5, ByteWidth), "\xD8\xA8...");
}

}  // namespace
}  // namespace qelmar::cui
