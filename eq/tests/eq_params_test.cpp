/*
 * Pins the parameter model: which ids exist, their text keys, classes and value kinds, and the
 * conversions between normalized 0..1 values, plain units and display text. Most checks are tables
 * walked by one loop, with two small helpers that turn the buffer-writing functions into strings.
 * The conversions are tested in both directions, so a changed range, curve or rounding shows up as
 * a failed round trip. Input that is out of range, not a number or not parseable has a fixed
 * result here, since each function clamps it, maps it to a default or refuses it.
 */
#include "eq/eq_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace qelmar::eq {
namespace {

std::string Key(uint32_t id)
{
    char buf[64];
    // The result is read as a C string, so the call must terminate the buffer even for an id
    // without a key; the table below expects an empty text there.
    EqParamKey(id, buf, sizeof buf);
    return buf;
}

// Takes the normalized value, not the plain one; callers holding Hz or dB convert first.
std::string Text(int kind, double n)
{
    char buf[64];
    EqKindFormat(kind, n, buf, sizeof buf);
    return buf;
}

TEST(EqParams, KeysClassesAndRegistrationOrder)
{
    struct {
        uint32_t id;
        const char* key;
        EqParamClass cls;
        // Ids 0 to 39 hold five fields per band, so band 8's Q is 7 x 5 + 4 = 39. The five
        // dynamics fields follow the same pattern from 40, ending at 79. Ids 80 to 99 are a gap,
        // the globals start at 100, mutes at 104 and solos at 112. A kind of -1 goes with each
        // class other than Mapped.
        int kind;
    } cases[] = {
        {0, "band1_on", EqParamClass::Switch, -1},
        {1, "band1_type", EqParamClass::TypeList, -1},
        {2, "band1_freq_hz", EqParamClass::Mapped, kEqKindFreq},
        {3, "band1_gain_db", EqParamClass::Mapped, kEqKindGain},
        {4, "band1_q", EqParamClass::Mapped, kEqKindQ},
        {39, "band8_q", EqParamClass::Mapped, kEqKindQ},
        {40, "band1_dyn_on", EqParamClass::Switch, -1},
        {41, "band1_dyn_threshold_db", EqParamClass::Mapped, kEqKindThreshold},
        {42, "band1_dyn_range_db", EqParamClass::Mapped, kEqKindRange},
        {43, "band1_dyn_attack_ms", EqParamClass::Mapped, kEqKindAttack},
        {79, "band8_dyn_release_ms", EqParamClass::Mapped, kEqKindRelease},
        {100, "output_db", EqParamClass::Mapped, kEqKindOutput},
        {101, "bypass", EqParamClass::Bypass, -1},
        {102, "phase_invert", EqParamClass::Switch, -1},
        {103, "auto_gain", EqParamClass::Switch, -1},
        {104, "band1_mute", EqParamClass::Switch, -1},
        {111, "band8_mute", EqParamClass::Switch, -1},
        {112, "band1_solo", EqParamClass::Switch, -1},
        {119, "band8_solo", EqParamClass::Switch, -1},
        {80, "", EqParamClass::None, -1},
        {99, "", EqParamClass::None, -1},
        {120, "", EqParamClass::None, -1},
        {300, "", EqParamClass::None, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Key(c.id), c.key) << c.id;
        EXPECT_EQ(EqParamClassOf(c.id), c.cls) << c.id;
        EXPECT_EQ(EqParamValueKind(c.id), c.kind) << c.id;
    }
    // The registered ids are every id that is a parameter, in ascending order.
    int registered = 0;
    for (uint32_t id = 0; id < 300; ++id)
        if (EqParamClassOf(id) != EqParamClass::None) {
            // Stops before the index could run past the table if more ids had a class than are
            // registered.
            ASSERT_LT(registered, kEqParamCount);
            EXPECT_EQ(EqRegisteredIds[registered], id);
            ++registered;
        }
    EXPECT_EQ(registered, kEqParamCount);
    EXPECT_EQ(EqRegisteredIds[0], 0u);
    EXPECT_EQ(EqRegisteredIds[79], 79u);
    // The gap in the ids is closed up in the table: position 80 holds id 100, so position and id
    // agree only below 80.
    EXPECT_EQ(EqRegisteredIds[80], 100u);
    EXPECT_EQ(EqRegisteredIds[99], 119u);
}

TEST(EqParams, Defaults)
{
    // Band 1 defaults to 30 Hz on a logarithmic 20 to 20,000 Hz scale, giving ln(30 / 20) /
    // ln(1000).
    EXPECT_NEAR(EqDefaultNormalized(2), std::log(1.5) / std::log(1000.0), 1e-15);
    EXPECT_NEAR(EqDefaultNormalized(2), 0.0587, 1e-4);
    EXPECT_EQ(EqDefaultNormalized(0), 0.0);  // band 1 off
    EXPECT_EQ(EqDefaultNormalized(5), 1.0);  // band 2 on
    // This is the place of 120 ms on a logarithmic scale from 5 to 4000 ms: ln(24) / ln(800).
    EXPECT_NEAR(EqDefaultNormalized(44), 0.47542833597856243, 1e-15);
    EXPECT_EQ(EqDefaultNormalized(41), 0.5);
    EXPECT_EQ(EqDefaultNormalized(42), 0.25);
    EXPECT_EQ(EqDefaultNormalized(43), 0.5);
    EXPECT_EQ(EqDefaultNormalized(100), 0.5);
    EXPECT_EQ(EqDefaultNormalized(101), 0.0);
    // Id 90 lies in the gap and still has a defined default of 0.
    EXPECT_EQ(EqDefaultNormalized(90), 0.0);
    for (int b = 0; b < 8; ++b) {
        const EqDefaultBand& row = EqDefaultBands[b];
        EXPECT_EQ(EqTypeFromNormalized(EqDefaultNormalized(EqBandTypeId(b))), row.type) << b;
        EXPECT_NEAR(EqKindToPlain(kEqKindFreq, EqDefaultNormalized(EqBandFreqId(b))), row.freqHz, 1e-9);
        EXPECT_NEAR(EqKindToPlain(kEqKindQ, EqDefaultNormalized(EqBandQId(b))), row.q, 1e-12);
        EXPECT_EQ(EqDefaultNormalized(EqBandGainId(b)), 0.5);
    }
    // Attack and threshold defaults come back as 10 ms and -30 dB.
    EXPECT_NEAR(EqKindToPlain(kEqKindAttack, 0.5), 10.0, 1e-12);
    EXPECT_NEAR(EqKindToPlain(kEqKindRelease, EqDefaultNormalized(44)), 120.0, 1e-9);
}

TEST(EqParams, TypeNamesAndMapping)
{
    const char* names[14] = {"Bell",       "Low Shelf",   "High Shelf",  "Low Cut 12",  "Low Cut 24",
                             "Low Cut 48", "High Cut 12", "High Cut 24", "High Cut 48", "Notch",
                             "Band Pass",  "Tilt",        "All Pass",    "Flat Tilt"};
    for (int t = 0; t < 14; ++t) {
        EXPECT_STREQ(EqFilterTypeName(t), names[t]);
        EXPECT_EQ(EqTypeFromNormalized(EqTypeToNormalized(t)), t);
    }
    EXPECT_EQ(EqFilterTypeName(14), nullptr);
    EXPECT_EQ(EqFilterTypeName(-1), nullptr);
    // The type index is the normalized value times 14, rounded down. The top value would give 14
    // and is held at 13, while 0.0714 gives 0.9996 and stays at 0.
    EXPECT_EQ(EqTypeFromNormalized(1.0), 13);
    EXPECT_EQ(EqTypeFromNormalized(0.0714), 0);
    EXPECT_EQ(EqTypeFromNormalized(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(EqTypeFromNormalized(-3), 0);
}

TEST(EqParams, ConversionsClampAndRejectNaN)
{
    struct {
        int kind;
        double plain, n;
    } cases[] = {
        {kEqKindFreq, 20000, 1},   {kEqKindFreq, 5, 0},          {kEqKindFreq, 1e9, 1},
        {kEqKindGain, -24, 0},     {kEqKindGain, 0, 0.5},        {kEqKindGain, 30, 1},
        {kEqKindQ, 18, 1},         {kEqKindQ, 0.01, 0},          {kEqKindOutput, 0, 0.5},
        {kEqKindOutput, -18, 0},   {kEqKindThreshold, -30, 0.5}, {kEqKindRange, 6, 0.25},
        {kEqKindRange, -1, 0},     {kEqKindAttack, 500, 1},      {kEqKindAttack, 0, 0},
        {kEqKindRelease, 4000, 1}, {kEqKindRelease, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(EqKindToNormalized(c.kind, c.plain), c.n, 1e-12) << c.kind << " " << c.plain;
    for (int kind = 0; kind < 8; ++kind) {
        // NaN fails ordinary comparisons, so a clamp alone need not catch it; each kind must turn
        // it into 0.
        EXPECT_EQ(EqKindToNormalized(kind, std::numeric_limits<double>::quiet_NaN()), 0.0);
        for (double n : {0.0, 0.3, 0.77, 1.0})
            EXPECT_NEAR(EqKindToNormalized(kind, EqKindToPlain(kind, n)), n, 1e-12);
    }
}

TEST(EqParams, DisplayTexts)
{
    struct {
        // The plain value is normalized before it is formatted, so these texts also show that the
        // round trip does not disturb the printed digits. Frequencies change to kHz and long
        // releases to seconds, but an attack of 500 stays in ms. Gains carry a plus sign; the
        // range does not.
        int kind;
        double plain;
        const char* text;
    } cases[] = {
        {kEqKindFreq, 250, "250.0 Hz"},      {kEqKindFreq, 10000, "10.00 kHz"}, {kEqKindFreq, 20, "20.0 Hz"},
        {kEqKindFreq, 999.9, "999.9 Hz"},    {kEqKindGain, 0, "+0.0 dB"},       {kEqKindGain, -12, "-12.0 dB"},
        {kEqKindGain, 6.26, "+6.3 dB"},      {kEqKindOutput, 18, "+18.0 dB"},   {kEqKindQ, 1, "1.00"},
        {kEqKindThreshold, -30, "-30.0 dB"}, {kEqKindRange, 6, "6.0 dB"},       {kEqKindAttack, 10, "10.0 ms"},
        {kEqKindRelease, 120, "120.0 ms"},   {kEqKindRelease, 2000, "2.00 s"},  {kEqKindAttack, 500, "500.0 ms"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Text(c.kind, EqKindToNormalized(c.kind, c.plain)), c.text) << c.kind << " " << c.plain;
    EXPECT_EQ(Text(kEqKindFreq, EqDefaultNormalized(EqBandFreqId(2))), "250.0 Hz");
    EXPECT_EQ(Text(kEqKindFreq, EqDefaultNormalized(EqBandFreqId(6))), "10.00 kHz");
    // Room for four characters and the terminator, so "20.00 kHz" is cut to "20.0".
    char small[5];
    EqKindFormat(kEqKindFreq, 1.0, small, sizeof small);
    EXPECT_STREQ(small, "20.0");
}

// A host may pass any double to the value texts (the SDK does not clamp): each text stays in its
// buffer and shows the value clamped to 0..1.
TEST(EqParams, DisplayTextsOfAnyDouble)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct {
        double n;
        double clamped;
    } values[] = {
        {-1e300, 0.0}, {1e300, 1.0}, {-inf, 0.0}, {inf, 1.0},
        {nan, 0.0},    {-1.5, 0.0},  {2.0, 1.0},  {-std::numeric_limits<double>::denorm_min(), 0.0},
    };
    for (int kind = 0; kind < 8; ++kind) {
        for (const auto& v : values) {
            char buf[64];
            // Filling the buffer with a nonzero byte makes a missing terminator visible. The
            // assertion below stops the test before the string constructor could read past the
            // end.
            std::memset(buf, 'x', sizeof buf);
            EqKindFormat(kind, v.n, buf, sizeof buf);
            ASSERT_NE(std::memchr(buf, 0, sizeof buf), nullptr);
            EXPECT_EQ(std::string(buf), Text(kind, v.clamped)) << kind << " " << v.n;
        }
    }
    EXPECT_EQ(Text(kEqKindGain, -1e300), "-24.0 dB");
    EXPECT_EQ(Text(kEqKindOutput, 1e300), "+18.0 dB");
}

TEST(EqParams, FromString)
{
    struct {
        int kind;
        // Unit suffixes are case-sensitive: "2.5 KHz" is read as 2.5 Hz and clamps to 20. Seconds
        // count only for the time kinds and only as "s", so "3 sec" is 3 ms and "-12 s" stays -12
        // dB. The words nan and inf are refused although a C number parser would accept them.
        const char* text;
        bool ok;
        double plain;
    } cases[] = {
        {kEqKindFreq, "2.5k", true, 2500},       {kEqKindFreq, "2.5 kHz", true, 2500},
        {kEqKindFreq, "2.5 KHz", true, 20},      {kEqKindFreq, "  440 Hz", true, 440},
        {kEqKindFreq, "abc", false, 0},          {kEqKindQ, "30", true, 18},
        {kEqKindGain, "-30", true, -24},         {kEqKindGain, "+3.5 dB", true, 3.5},
        {kEqKindRelease, "2.00 s", true, 2000},  {kEqKindRelease, "2s", true, 2000},
        {kEqKindRelease, "120.0 ms", true, 120}, {kEqKindRelease, "120", true, 120},
        {kEqKindAttack, "0.5 s", true, 500},     {kEqKindAttack, "3 sec", true, 3},
        {kEqKindThreshold, "-12 s", true, -12},  {kEqKindGain, "nan", false, 0},
        {kEqKindGain, "inf", false, 0},          {kEqKindGain, "", false, 0},
    };
    for (const auto& c : cases) {
        // A value no conversion can return, so a refused text is shown to leave the output alone.
        double n = -1.0;
        EXPECT_EQ(EqKindFromString(c.kind, c.text, n), c.ok) << c.text;
        if (c.ok)
            EXPECT_NEAR(n, EqKindToNormalized(c.kind, c.plain), 1e-12) << c.text;
        else
            EXPECT_EQ(n, -1.0) << c.text;
    }
    double untouched = 7;
    EXPECT_FALSE(EqKindFromString(kEqKindGain, nullptr, untouched));
    EXPECT_EQ(untouched, 7);
}

// What a value shows reads back as (nearly) the same value, long release times included.
TEST(EqParams, TextsReadBack)
{
    for (int kind = 0; kind < 8; ++kind) {
        for (double n : {0.0, 0.25, 0.5, 0.9, 1.0}) {
            const std::string t = Text(kind, n);
            double back = -1;
            ASSERT_TRUE(EqKindFromString(kind, t.c_str(), back)) << t;
            const double plain = EqKindToPlain(kind, n), plainBack = EqKindToPlain(kind, back);
            // One decimal rounds by up to 0.05, hence 0.06. Two decimals of a kHz or a second
            // round by 5 parts in 1000 at worst, hence 0.6 percent.
            EXPECT_NEAR(plainBack, plain, std::max(0.06, 0.006 * std::fabs(plain))) << kind << " " << t;
        }
    }
}

TEST(EqParams, ById)
{
    EXPECT_EQ(EqPlainToNormalized(0, 1.0), 1.0);
    EXPECT_EQ(EqPlainToNormalized(0, 0.0), 0.0);
    EXPECT_EQ(EqPlainToNormalized(1, 13), EqTypeToNormalized(13));
    // A type past the end clamps to the last one, 13, and NaN becomes type 0.
    EXPECT_EQ(EqPlainToNormalized(1, 40), EqTypeToNormalized(13));
    EXPECT_EQ(EqPlainToNormalized(1, std::numeric_limits<double>::quiet_NaN()), EqTypeToNormalized(0));
    // A tolerance of 0 demands the exact same double from both routes.
    EXPECT_NEAR(EqPlainToNormalized(2, 250), EqKindToNormalized(kEqKindFreq, 250), 0);
    EXPECT_EQ(EqPlainToNormalized(100, 0), 0.5);
    EXPECT_NEAR(EqNormalizedToPlain(44, EqPlainToNormalized(44, 120)), 120, 1e-9);
    EXPECT_EQ(EqNormalizedToPlain(1, EqTypeToNormalized(9)), 9);
    // Switches come back as whole on or off values, so 0.7 reads as 1.
    EXPECT_EQ(EqNormalizedToPlain(101, 0.7), 1.0);
}

}  // namespace
}  // namespace qelmar::eq
