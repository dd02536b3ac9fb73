/*
 * Pins the reverb's parameter table by walking kRevParams and checking ranges, keys, texts, roles
 * and the mapping between plain and normalized values. A parameter's id is its row index, and an
 * id below kRevKeyCount also indexes kRevParamKeys. Selected rows are compared field by field so
 * that a mismatch points at its id, while a digest over the complete table catches changes in the
 * rows not listed. The tests read constant tables and keep no shared state, so they can run in any
 * order.
 */
#include "reverb/rev_params.h"

#include "framework/presets/tests/factory_preset_check.h"
#include "reverb/rev_factory_presets.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

namespace qelmar::reverb {
namespace {

TEST(RevParams, EveryRowIsWellFormedAndKeysAreUnique)
{
    // A set exposes a repeated key, because insert().second is false when the key is already
    // present.
    std::set<std::string> keys;
    for (int i = 0; i < kRevParamCount; ++i) {
        const ParamRow& r = kRevParams[i];
        SCOPED_TRACE(i);
        ASSERT_NE(r.label, nullptr);
        ASSERT_NE(r.unit, nullptr);
        EXPECT_LT(r.min, r.max);
        // A logarithmic row divides by its minimum inside a logarithm, so a minimum of zero or
        // less would have no finite normalized position.
        if (r.logScale) {
            EXPECT_GT(r.min, 0.0);
        }
        EXPECT_LE(r.min, r.defaultValue);
        EXPECT_LE(r.defaultValue, r.max);
        // The last two rows, 225 and 226, have titles but no key, so kRevParamKeys must not be
        // indexed for them.
        if (i < kRevKeyCount) {
            ASSERT_NE(kRevParamKeys[i], nullptr);
            EXPECT_TRUE(keys.insert(kRevParamKeys[i]).second) << kRevParamKeys[i];
        }
    }
    EXPECT_EQ(keys.size(), 225u);
}

TEST(RevParams, RowsAsTabled)
{
    struct Row {
        int id;
        const char* key;
        const char* label;
        double min, max;
        bool log;
        double def;
        const char* unit;
        int precision;
    };
    const Row rows[] = {
        {0, "size", "Size", 1, 40, false, 18, " m", 1},
        {1, "rt60_s", "Decay", 0.2, 12, true, 2.5, " s", 2},
        {4, "damping_hz", "Damping", 1000, 20000, true, 6000, " Hz", 0},
        {9, "mod_depth", "Mod", 0, 1, false, 0.3, "", 2},
        {12, "bypass", "Bypass", 0, 1, false, 0, "", 0},
        {13, "tail_db", "Tail", -120, 0, false, -120, " dB", 1},
        {16, "decay_rate_pct", "Decay Rate", 25, 400, false, 100, " %", 0},
        {24, "predelay_offset_pct", "Predelay Offset", 50, 200, false, 100, " %", 0},
        {27, "auto_gate_hold_ms", "Gate Hold", 20, 2000, false, 200, " ms", 0},
        {31, "bpm", "BPM", 20, 300, false, 120, "", 0},
        {32, "deq1_on", "Decay EQ 1 On", 0, 1, false, 0, "", 0},
        {33, "deq1_type", "Decay EQ 1 Type", 0, 3, false, 0, "", 0},
        {34, "deq1_freq", "Decay EQ 1 Freq", 20, 20000, true, 80, " Hz", 0},
        {35, "deq1_gain", "Decay EQ 1 Gain", -100, 100, false, 0, " %", 0},
        {36, "deq1_q", "Decay EQ 1 Q", 0.3, 8, true, 1, "", 2},
        {44, "deq3_freq", "Decay EQ 3 Freq", 20, 20000, true, 1000, " Hz", 0},
        {59, "deq6_freq", "Decay EQ 6 Freq", 20, 20000, true, 14000, " Hz", 0},
        {65, "post1_gain", "Post EQ 1 Gain", -24, 24, false, 0, " dB", 1},
        {89, "post6_freq", "Post EQ 6 Freq", 20, 20000, true, 14000, " Hz", 0},
        {91, "post6_q", "Post EQ 6 Q", 0.3, 8, true, 1, "", 2},
        {92, "view_mode", "View", 0, 1, false, 1, "", 0},
        {94, "midi_learn", "MIDI Learn", 0, 1, false, 0, "", 0},
        {96, "output_level_db", "Output Level", -90, 6, false, -90, " dB", 1},
        {97, "spec_1", "Spec 1", 0, 1, false, 0, "", 3},
        {224, "spec_128", "Spec 128", 0, 1, false, 0, "", 3},
        {225, "learn_target", "Learn Target", 0, 255, false, 0, "", 0},
        {226, "learned_cc", "Learned CC", 0, 127, false, 0, "", 0},
    };
    // The bounds and defaults are compared with exact equality, so a table entry that is computed
    // rather than typed must still yield the same double as the literal here.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        const ParamRow& s = kRevParams[r.id];
        EXPECT_STREQ(RevParamTitle(r.id), r.key);
        EXPECT_STREQ(s.label, r.label);
        EXPECT_EQ(s.min, r.min);
        EXPECT_EQ(s.max, r.max);
        EXPECT_EQ(s.logScale, r.log);
        EXPECT_EQ(s.defaultValue, r.def);
        EXPECT_STREQ(s.unit, r.unit);
        EXPECT_EQ(s.precision, r.precision);
    }
    // 227 is the first id past the last row; it and a negative id must give null instead of
    // reading outside the table.
    EXPECT_EQ(RevParamTitle(227), nullptr);
    EXPECT_EQ(RevParamTitle(-1), nullptr);
}

// Every row, key and title in one text, digested: the table may be written any way, but its
// contents stay those of the table as first typed out row by row.
TEST(RevParams, WholeTableUnchanged)
{
    std::string dump;
    char line[256];
    for (int i = 0; i < kRevParamCount; ++i) {
        const ParamRow& r = kRevParams[i];
        // Seventeen significant digits identify a double uniquely, so even a change in the last
        // bit of a bound or default alters the text.
        std::snprintf(line, sizeof line, "%d|%s|%.17g|%.17g|%d|%.17g|%s|%d|%s|%s\n", i, r.label, r.min, r.max,
                      r.logScale ? 1 : 0, r.defaultValue, r.unit, static_cast<int>(r.precision),
                      i < kRevKeyCount ? kRevParamKeys[i] : "-", RevParamTitle(i));
        dump += line;
    }
    uint64_t hash = 1469598103934665603ull;
    // Each byte is mixed in before the multiplication, so swapped rows change the digest too, even
    // though the length stays the same. The unsigned product wraps modulo 2^64 by definition.
    for (unsigned char ch : dump)
        hash = (hash ^ ch) * 1099511628211ull;
    EXPECT_EQ(dump.size(), 10226u);
    EXPECT_EQ(hash, 0x38468b64791a6d42ull) << std::hex << hash;
}

TEST(RevParams, RolesAndNormalizedDefaults)
{
    int bypassRows = 0;
    for (int i = 0; i < kRevParamCount; ++i) {
        const RevParamRole role = RevParamRoleOf(i);
        // Row 13 and the rows from 95 on carry values that the processor reports, so they are not
        // editable.
        const bool readOnly = i == 13 || i >= 95;
        EXPECT_EQ(role == RevParamRole::ReadOnly, readOnly) << i;
        EXPECT_EQ(RevIsEditable(i), !readOnly) << i;
        bypassRows += role == RevParamRole::Bypass;
        const double d = RevDefaultNormalized(i);
        EXPECT_GE(d, 0.0);
        EXPECT_LE(d, 1.0);
    }
    EXPECT_EQ(bypassRows, 1);
    EXPECT_EQ(RevParamRoleOf(kRevBypass), RevParamRole::Bypass);
    // A logarithmic row normalizes as log(value / min) / log(max / min): for 2.5 s between 0.2 and
    // 12 that is log(12.5) / log(60), about 0.6169. A linear row uses (value - min) / (max - min),
    // so a size of 18 between 1 and 40 gives 17/39.
    EXPECT_NEAR(RevDefaultNormalized(kRevRt60), std::log(2.5 / 0.2) / std::log(12 / 0.2), 1e-15);
    EXPECT_NEAR(RevDefaultNormalized(kRevRt60), 0.6169, 1e-4);
    EXPECT_NEAR(RevDefaultNormalized(kRevSize), 17.0 / 39.0, 1e-15);
    EXPECT_EQ(RevDefaultNormalized(kRevTail), 0.0);
    EXPECT_EQ(RevDefaultNormalized(kRevViewMode), 1.0);
}

TEST(RevParams, ConversionsAndTexts)
{
    char text[64];
    struct Case {
        int id;
        double normalized;
        const char* text;
    };
    // Halfway on a logarithmic row is the geometric mean: sqrt(1000 * 20000) is about 4472 and
    // sqrt(0.2 * 12) about 1.55. Linear rows interpolate, so 0.75 between -24 and 24 is 12.0.
    const Case cases[] = {{kRevRt60, 0.5, "1.55 s"},
                          {kRevSize, 0.5, "20.5 m"},
                          {kRevDamping, 0.5, "4472 Hz"},
                          {kRevPostEqFirst + kRevBandGain, 0.75, "12.0 dB"}};
    for (const Case& c : cases) {
        RowFormat(kRevParams[c.id], c.normalized, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
    EXPECT_NEAR(RevPlainToNormalized(kRevRt60, 1.55), 0.50013, 1e-5);
    EXPECT_EQ(RevPlainToNormalized(kRevSize, -3.0), 0.0);
    // Zero has no logarithm, so a logarithmic row must limit the plain value to its minimum to
    // return 0 here. An id outside the table also gives 0, as 500 shows below.
    EXPECT_EQ(RevPlainToNormalized(kRevDamping, 0.0), 0.0);
    EXPECT_EQ(RevPlainToNormalized(kRevDamping, 1e6), 1.0);
    EXPECT_EQ(RevPlainToNormalized(500, 1.0), 0.0);
    EXPECT_DOUBLE_EQ(RevNormalizedToPlain(kRevDamping, 1.0), 20000.0);
    EXPECT_DOUBLE_EQ(RevNormalizedToPlain(kRevPostEqFirst + kRevBandGain, 0.0), -24.0);
}

TEST(RevParams, FactoryPresetsFitTheRows)
{
    ExpectFactoryPresetsFit(ReverbFactoryPresets(), "qelmar-reverb", kRevParams, kRevParamKeys, kRevKeyCount);
}

}  // namespace
}  // namespace qelmar::reverb
