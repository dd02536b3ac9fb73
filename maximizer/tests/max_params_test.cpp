/*
 * Pins the parameter table against a hand-written copy, so a changed range, default, key or role
 * fails until both sides agree. The table test compares row by row, with the parameter id as the
 * index into both. The conversion test then checks the mapping between plain and normalized values
 * at known points and limits, and the last test holds the factory presets to the same rows and
 * keys.
 */
#include "maximizer/max_params.h"

#include "framework/presets/tests/factory_preset_check.h"
#include "maximizer/max_factory_presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace qelmar::maximizer {
namespace {

struct Row {
    const char* key;
    const char* label;
    double min, max;
    bool log;
    double def;
    const char* unit;
    int precision;
    MaxParamRole role;
    // Written out by hand instead of computed from min, max and def, so that an error in the
    // conversion cannot hide in the expected value.
    double defaultNormalized;
};

// Row order must follow the parameter ids. Linear rows give (def - min) / (max - min), so the
// ceiling is (-1 + 12) / 12 = 11/12; the logarithmic release gives log(100/10) / log(1000/10) =
// 0.5.
const Row kExpected[kMaxParamCount] = {
    {"gain_db", "Gain", 0, 24, false, 0, " dB", 1, MaxParamRole::Continuous, 0.0},
    {"character_pct", "Character", 0, 100, false, 25, " %", 0, MaxParamRole::Continuous, 0.25},
    {"width_pct", "Width", 0, 200, false, 100, " %", 0, MaxParamRole::Continuous, 0.5},
    {"ceiling_db", "Ceiling", -12, 0, false, -1, " dB", 1, MaxParamRole::Continuous, 11.0 / 12.0},
    {"release_ms", "Release", 10, 1000, true, 100, " ms", 0, MaxParamRole::Continuous, 0.5},
    {"true_peak", "True Peak", 0, 1, false, 1, "", 0, MaxParamRole::Switch, 1.0},
    {"bypass", "Bypass", 0, 1, false, 0, "", 0, MaxParamRole::Bypass, 0.0},
    {"gain_reduction_db", "GR", 0, 24, false, 0, " dB", 1, MaxParamRole::Meter, 0.0},
    {"input_peak_db", "Input Peak", -48, 6, false, -48, " dB", 1, MaxParamRole::Meter, 0.0},
    {"output_peak_db", "Output Peak", -48, 6, false, -48, " dB", 1, MaxParamRole::Meter, 0.0},
};

TEST(MaxParams, TableMatchesRowsKeysRolesAndDefaults)
{
    for (int id = 0; id < kMaxParamCount; ++id) {
        // Adds the id to each failure message, since the checks below do not name their row.
        SCOPED_TRACE(id);
        const Row& e = kExpected[id];
        const ParamRow& s = kMaxParams[id];
        EXPECT_STREQ(kMaxParamKeys[id], e.key);
        EXPECT_STREQ(s.label, e.label);
        EXPECT_EQ(s.min, e.min);
        EXPECT_EQ(s.max, e.max);
        EXPECT_EQ(s.logScale, e.log);
        EXPECT_EQ(s.defaultValue, e.def);
        EXPECT_STREQ(s.unit, e.unit);
        EXPECT_EQ(s.precision, e.precision);
        EXPECT_EQ(MaxParamRoleOf(id), e.role);
        EXPECT_NEAR(MaxDefaultNormalized(id), e.defaultNormalized, 1e-15);
    }
}

TEST(MaxParams, ConversionsAndTexts)
{
    struct Case {
        int id;
        double normalized;
        const char* text;
    };
    const Case cases[] = {
        {kMaxRelease, 0.5, "100 ms"}, {kMaxGain, 0.0, "0.0 dB"},        {kMaxCeiling, 11.0 / 12.0, "-1.0 dB"},
        {kMaxWidth, 0.5, "100 %"},    {kMaxInputPeak, 0.0, "-48.0 dB"}, {kMaxRelease, 1.0, "1000 ms"},
    };
    for (const Case& c : cases) {
        char buf[64];
        RowFormat(kMaxParams[c.id], c.normalized, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text) << c.id;
    }
    // Release spans two decades, so a quarter of the way is half a decade: 10 * 100^0.25, about
    // 31.6 ms.
    EXPECT_NEAR(MaxPlainToNormalized(kMaxRelease, 10.0 * std::sqrt(10.0)), 0.25, 1e-12);
    EXPECT_NEAR(MaxNormalizedToPlain(kMaxRelease, 0.25), 10.0 * std::sqrt(10.0), 1e-9);
    // Plain values outside the range clamp to its ends, even a negative one on the logarithmic
    // row.
    EXPECT_EQ(MaxPlainToNormalized(kMaxRelease, -5.0), 0.0);
    EXPECT_EQ(MaxPlainToNormalized(kMaxCeiling, 3.0), 1.0);
    // The count is one past the last valid id, and such an id must yield 0.
    EXPECT_EQ(MaxPlainToNormalized(kMaxParamCount, 1.0), 0.0);
}

TEST(MaxParams, FactoryPresetsFitTheRows)
{
    ExpectFactoryPresetsFit(MaximizerFactoryPresets(), "qelmar-maximizer", kMaxParams, kMaxParamKeys, kMaxParamCount);
}

}  // namespace
}  // namespace qelmar::maximizer
