/*
 * Runs ParseDouble over a table of texts and checks success, value, sign and the number of
 * characters read.
 */
#include "framework/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace qelmar {
namespace {

struct ParseCase {
    std::string text;
    bool ok;
    double value;  // NaN: expect NaN
    size_t used;   // characters read
};

TEST(NumberText, ParseDoubleFollowsTheScanfRules)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // 400 zeros push a number out of the range of a double: 0.(zeros)1 is 1e-401 and reads as 0,
    // 1(zeros) is 1e400 and reads as infinity.
    const std::string zeros(400, '0');
    // The count of characters read includes leading blanks and the sign, so two blanks and -3 give
    // 4. An unfinished exponent or hex prefix is left unread: 1e+-2 stops after the 1, 0x after
    // the 0. A hex exponent is a power of two, so 0x1.8p1 is 1.5 * 2 = 3.
    const ParseCase cases[] = {
        {"1.25", true, 1.25, 4},
        {"  -3 dB", true, -3.0, 4},
        {"+.5x", true, 0.5, 3},
        {"5.", true, 5.0, 2},
        {"1e", true, 1.0, 1},
        {"2e+3", true, 2000.0, 4},
        {"0x10", true, 16.0, 4},
        {"0X1p4", true, 16.0, 5},
        {"-0x.8", true, -0.5, 5},
        {"0x1.8p1 Hz", true, 3.0, 7},
        {"0x", true, 0.0, 1},
        {"0xg", true, 0.0, 1},
        {"0x-1", true, 0.0, 1},
        {"0x1p+-2", true, 1.0, 3},
        {"0x1p-+2", true, 1.0, 3},
        {"0x1.8p+", true, 1.5, 5},
        {"1e+-2", true, 1.0, 1},
        {"1e-400", true, 0.0, 6},
        {"-1e-400", true, -0.0, 7},
        {"0." + zeros + "1", true, 0.0, 403},
        {"0x1p-2000", true, 0.0, 9},
        {"4.9406564584124654e-324", true, 4.9406564584124654e-324, 23},
        {"1e-310", true, 1e-310, 6},
        {"1e400", true, inf, 5},
        {"-1e400", true, -inf, 6},
        {"1" + zeros, true, inf, 401},
        {"0x1p2000", true, inf, 8},
        {"inf", true, inf, 3},
        {"-Infinity!", true, -inf, 9},
        {"nan", true, nan, 3},
        {"", false, 0, 0},
        {"   ", false, 0, 0},
        {"abc", false, 0, 0},
        {"+-1", false, 0, 0},
        {"-", false, 0, 0},
        {".", false, 0, 0},
        {"e5", false, 0, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text.size() > 40 ? c.text.substr(0, 40) + "..." : c.text);
        // No row expects 7, so the check after a failed parse shows that the output was left
        // untouched.
        double v = 7.0;
        const char* end = nullptr;
        ASSERT_EQ(ParseDouble(c.text.c_str(), v, &end), c.ok);
        if (!c.ok) {
            EXPECT_EQ(v, 7.0);
            continue;
        }
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(v));
        else
            EXPECT_EQ(v, c.value);
        // -0.0 == 0.0 holds, so only the sign bit tells whether -1e-400 kept its minus.
        EXPECT_EQ(std::signbit(v), std::signbit(c.value));
        EXPECT_EQ(static_cast<size_t>(end - c.text.c_str()), c.used);
    }
    double v = 1.0;
    EXPECT_FALSE(ParseDouble(nullptr, v));
}

}  // namespace
}  // namespace qelmar
