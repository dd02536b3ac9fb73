/*
 * Fixes the compressor's parameter table and the conversions built on it: normalized positions
 * from 0 to 1, plain values in their units, and display text. A parameter id indexes rows, keys
 * and the value array alike, so the table's order is part of what is tested. The engine derives
 * its settings from the positions by its own formulas, which are compared with the table's
 * conversion so that display and sound agree.
 */
#include "compressor/comp_engine.h"
#include "compressor/comp_params.h"

#include "framework/presets/tests/factory_preset_check.h"
#include "compressor/comp_factory_presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace qelmar::compressor {
namespace {

TEST(CompParams, TableAsRegistered)
{
    struct Row {
        const char* key;
        const char* label;
        double min, max;
        bool log;
        double def;
        const char* unit;
        int precision;
        CompParamRole role;
        double defaultNormalized;
    };
    // The default position is (def - min) / (max - min) on a linear row and log(def / min) /
    // log(max / min) on a logarithmic one. Threshold gives 42 / 60 = 0.7, ratio gives log 4 / log
    // 100 = 0.30103.
    const Row rows[kCompParamCount] = {
        {"threshold_db", "Threshold", -60, 0, false, -18, " dB", 1, CompParamRole::Continuous, 0.7},
        {"ratio", "Ratio", 1, 100, true, 4, ":1", 2, CompParamRole::Continuous, 0.30103},
        {"attack_ms", "Attack", 0.1, 250, true, 10, " ms", 2, CompParamRole::Continuous, 0.58859},
        {"release_ms", "Release", 5, 2500, true, 120, " ms", 1, CompParamRole::Continuous, 0.51138},
        {"knee_db", "Knee", 0, 24, false, 6, " dB", 1, CompParamRole::Continuous, 0.25},
        {"makeup_db", "Makeup", 0, 24, false, 0, " dB", 1, CompParamRole::Continuous, 0},
        {"mix_pct", "Mix", 0, 100, false, 100, " %", 0, CompParamRole::Continuous, 1},
        {"sc_hpf_hz", "SC HPF", 20, 500, true, 20, " Hz", 0, CompParamRole::Continuous, 0},
        {"ext_sc", "Ext SC", 0, 1, false, 0, "", 0, CompParamRole::Switch, 0},
        {"stereo_link_pct", "Stereo Link", 0, 100, false, 100, " %", 0, CompParamRole::Continuous, 1},
        {"bypass", "Bypass", 0, 1, false, 0, "", 0, CompParamRole::Bypass, 0},
        {"gain_reduction_db", "GR", 0, 30, false, 0, " dB", 1, CompParamRole::Meter, 0},
    };
    for (int id = 0; id < kCompParamCount; ++id) {
        SCOPED_TRACE(id);
        const Row& r = rows[id];
        const ParamRow& s = kCompParams[id];
        EXPECT_STREQ(kCompParamKeys[id], r.key);
        EXPECT_STREQ(s.label, r.label);
        EXPECT_EQ(s.min, r.min);
        EXPECT_EQ(s.max, r.max);
        EXPECT_EQ(s.logScale, r.log);
        EXPECT_EQ(s.defaultValue, r.def);
        EXPECT_STREQ(s.unit, r.unit);
        EXPECT_EQ(s.precision, r.precision);
        EXPECT_EQ(CompParamRoleOf(id), r.role);
        // The expected positions are written to five decimals, hence half a unit of the last place
        // as tolerance.
        EXPECT_NEAR(CompDefaultNormalized(id), r.defaultNormalized, 5e-6);
    }
}

// The engine's own formulas give the table's plain values at every n.
TEST(CompParams, EngineMappingMatchesRows)
{
    for (double n : {0.0, 0.125, 0.3, 0.5, 0.77, 1.0}) {
        SCOPED_TRACE(n);
        double values[kCompParamCount];
        for (double& v : values)
            v = n;
        CompEngine engine;
        engine.sampleRate = 48000;
        CompUpdateEngine(engine, values);
        auto plain = [&](int id) { return CompNormalizedToPlain(id, n); };
        EXPECT_NEAR(engine.thresholdDb, plain(kCompThreshold), 1e-9);
        EXPECT_NEAR(engine.ratio, plain(kCompRatio), 1e-9);
        EXPECT_NEAR(engine.attackMs, plain(kCompAttack), 1e-9);
        EXPECT_NEAR(engine.releaseMs, plain(kCompRelease), 1e-9);
        EXPECT_NEAR(engine.kneeDb, plain(kCompKnee), 1e-12);
        EXPECT_NEAR(engine.makeupDb, plain(kCompMakeup), 1e-12);
        // The engine holds mix and link as fractions from 0 to 1, the table as percent.
        EXPECT_NEAR(engine.mix * 100, plain(kCompMix), 1e-9);
        EXPECT_NEAR(engine.scHpfHz, plain(kCompScHpf), 1e-9);
        EXPECT_NEAR(engine.link * 100, plain(kCompStereoLink), 1e-9);
    }
}

TEST(CompParams, PlainToNormalizedClamps)
{
    EXPECT_EQ(CompPlainToNormalized(kCompThreshold, -70), 0.0);
    EXPECT_EQ(CompPlainToNormalized(kCompThreshold, 3), 1.0);
    EXPECT_EQ(CompPlainToNormalized(kCompRatio, 0), 0.0);
    // NaN compares false with both limits, so a plain clamp could let it through; the expected
    // result is 0.
    EXPECT_EQ(CompPlainToNormalized(kCompRatio, NAN), 0.0);
    EXPECT_NEAR(CompPlainToNormalized(kCompRatio, 10), 0.5, 1e-12);
    EXPECT_EQ(CompPlainToNormalized(-1, 5), 0.0);
    EXPECT_EQ(CompPlainToNormalized(kCompParamCount, 5), 0.0);
}

std::string Text(int id, double normalized)
{
    char buf[128];
    // Filling with x means the end of the text must come from the formatter's own terminator.
    std::memset(buf, 'x', sizeof buf);
    CompFormatValue(id, normalized, buf, sizeof buf);
    return buf;
}

TEST(CompParams, ValueTexts)
{
    struct Case {
        int id;
        double plain;
        const char* text;
    };
    // Ratio text changes form with size: two decimals below 10, one decimal from 10, and inf near
    // the top, where 99.6 would round to 100 but 99.4 would not. The plain value is converted to a
    // position first, so 10 must still print as 10.0 after passing through the log scale.
    const Case cases[] = {
        {kCompRatio, 100, "inf:1"},    {kCompRatio, 99.6, "inf:1"},     {kCompRatio, 99.4, "99.4:1"},
        {kCompRatio, 12.5, "12.5:1"},  {kCompRatio, 10, "10.0:1"},      {kCompRatio, 9.99, "9.99:1"},
        {kCompRatio, 4, "4.00:1"},     {kCompRatio, 1, "1.00:1"},       {kCompThreshold, -18, "-18.0 dB"},
        {kCompAttack, 10, "10.00 ms"}, {kCompRelease, 120, "120.0 ms"}, {kCompMix, 100, "100 %"},
        {kCompScHpf, 20, "20 Hz"},     {kCompScHpf, 500, "500 Hz"},     {kCompGainReduction, 12.5, "12.5 dB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text(c.id, CompPlainToNormalized(c.id, c.plain)), c.text) << c.id << " " << c.plain;
    EXPECT_EQ(Text(kCompRatio, 1.0), "inf:1");
}

TEST(CompParams, ValueTextFitsBuffer)
{
    // Room for three characters and the terminator, so 4.00:1 is cut to 4.0 and -18.0 dB to -18.
    char small[4];
    CompFormatValue(kCompRatio, 0.30103, small, sizeof small);
    EXPECT_STREQ(small, "4.0");
    CompFormatValue(kCompThreshold, 0.7, small, sizeof small);
    EXPECT_STREQ(small, "-18");
    // With room for one byte, the result is just the terminator.
    char one[1] = {'x'};
    CompFormatValue(kCompRatio, 1.0, one, 1);
    EXPECT_EQ(one[0], 0);
    CompFormatValue(kCompRatio, 1.0, nullptr, 10);  // no crash
}

TEST(CompParams, FactoryPresetsFitTheRows)
{
    ExpectFactoryPresetsFit(CompressorFactoryPresets(), "qelmar-compressor", kCompParams, kCompParamKeys,
                            kCompParamCount);
}

}  // namespace
}  // namespace qelmar::compressor
