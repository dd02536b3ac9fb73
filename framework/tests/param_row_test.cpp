/*
 * Checks how parameter rows convert between normalized and plain values, how they are shown as
 * text, and how numbers are read back. The last tests cover the formatting underneath:
 * independence from the C locale, and truncation.
 */
#include "framework/number_text.h"
#include "framework/param_row.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>

namespace qelmar {
namespace {

const ParamRow kDecay{"Decay", 0.2, 12.0, true, 2.0, " s", 2};
const ParamRow kSize{"Size", 1.0, 40.0, false, 20.0, " m", 1};
const ParamRow kDamping{"Damping", 1000.0, 20000.0, true, 8000.0, " Hz", 0};

std::string Text(const ParamRow& s, double n)
{
    char buf[128];
    RowFormat(s, n, buf, sizeof buf);
    return buf;
}

TEST(ParamRow, DisplayTexts)
{
    // Logarithmic rows give the geometric mean at 0.5: sqrt(0.2 * 12) = 1.549 and sqrt(1000 *
    // 20000) = 4472.1. Size is linear: 1 + 0.5 * 39 = 20.5.
    EXPECT_EQ(Text(kDecay, 0.5), "1.55 s");
    EXPECT_EQ(Text(kSize, 0.5), "20.5 m");
    EXPECT_EQ(Text(kDamping, 0.5), "4472 Hz");
}

TEST(ParamRow, TextRoundTrip)
{
    double v = 0;
    ASSERT_TRUE(ParseLeadingNumber("1.55 s", v));
    // Not exactly 0.5, because the text was rounded: ln(1.55 / 0.2) / ln(60) = 0.50013.
    EXPECT_NEAR(RowToNormalized(kDecay, v), 0.50013, 1e-5);
}

TEST(ParamRow, NormalizedClampsAndRejectsNaN)
{
    EXPECT_EQ(RowToNormalized(kSize, 0.5), 0.0);
    EXPECT_EQ(RowToNormalized(kSize, 41.0), 1.0);
    // Zero and negative values have no logarithm, so a logarithmic row must catch them before the
    // division.
    EXPECT_EQ(RowToNormalized(kDecay, 0.0), 0.0);
    EXPECT_EQ(RowToNormalized(kDecay, -1.0), 0.0);
    EXPECT_EQ(RowToNormalized(kSize, std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_DOUBLE_EQ(RowToPlain(kSize, 0.0), 1.0);
    EXPECT_DOUBLE_EQ(RowToPlain(kDecay, 1.0), 12.0);
    // toPlain extrapolates outside 0..1
    EXPECT_DOUBLE_EQ(RowToPlain(kSize, 2.0), 79.0);
}

TEST(ParamRow, ParseTable)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Unlike ParseDouble, ParseLeadingNumber refuses "nan" and "inf".
    const Case cases[] = {
        {"abc", false, 0}, {"", false, 0},    {"  -3", true, -3}, {"+2.5 dB", true, 2.5}, {"1e3Hz", true, 1000},
        {"nan", false, 0}, {"inf", false, 0}, {"-", false, 0},    {".5", true, 0.5},
    };
    for (const Case& c : cases) {
        double v = 42;
        EXPECT_EQ(ParseLeadingNumber(c.text, v), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 42) << c.text;
    }
    double v = 0;
    ASSERT_TRUE(ParseLeadingNumber("  -3", v));
    EXPECT_EQ(RowToNormalized(kSize, v), 0.0);
}

TEST(NumberText, IgnoresHostLocale)
{
    // A host that switched to a comma locale must not change our texts.
    const char* set = std::setlocale(LC_ALL, "de_DE.UTF-8");
    // setlocale returns null when a locale is not installed. If neither name exists, the checks
    // still run, under the locale already set.
    if (!set)
        set = std::setlocale(LC_ALL, "German_Germany.1252");
    char buf[64];
    FormatGeneral(buf, sizeof buf, 1234567.0, 6);
    EXPECT_STREQ(buf, "1.23457e+06");
    FormatGeneral(buf, sizeof buf, 0.5, 6);
    EXPECT_STREQ(buf, "0.5");
    FormatFixed(buf, sizeof buf, 1.5, 2);
    EXPECT_STREQ(buf, "1.50");
    double v = 0;
    EXPECT_TRUE(ParseDouble("1.25", v));
    EXPECT_EQ(v, 1.25);
    // The locale is process-wide and would leak into later tests. The checks above are all EXPECT,
    // so a failure still reaches this line.
    std::setlocale(LC_ALL, "C");
}

TEST(NumberText, Truncates)
{
    char buf[4];
    // Returns the full length of the text, 5, although only three digits and the terminator fit.
    EXPECT_EQ(FormatFixed(buf, sizeof buf, 12345.0, 0), 5);
    EXPECT_STREQ(buf, "123");
}

}  // namespace
}  // namespace qelmar
