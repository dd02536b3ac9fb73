/*
 * Pins down the shaping results and the exact behaviour of the UTF-8 and preset-name helpers.
 * Shaping cases are lists of code points that are encoded, shaped and decoded again, so they rely
 * on the encoder and decoder that have their own byte-level tests further down. The name tests
 * cover typing up to the byte limit, and then backspace on well-formed and on malformed endings.
 */
#include "arabic_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qelmar {
namespace {

std::string Utf8(const std::vector<uint32_t>& cps)
{
    std::string s;
    for (uint32_t cp : cps)
        AppendUtf8(s, cp);
    return s;
}

// One shaping case: input and expected output as code points, in logical order. The label appears
// only in failure messages.
struct ShapeCase {
    const char* what;
    std::vector<uint32_t> in;
    std::vector<uint32_t> out;
};

class ShapeArabicTable : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(ShapeArabicTable, GivesPresentationForms)
{
    const ShapeCase& c = GetParam();
    EXPECT_EQ(DecodeUtf8(ShapeArabic(Utf8(c.in))), c.out) << c.what;
}

// The podcast case shows most rules in one word: BEH is initial, WAW final, DAL isolated because
// WAW does not join forward, KAF initial, ALEF final, SEEN initial and TEH final. Test names use
// the index because the labels contain spaces and punctuation, which are not valid in
// parameterized test names.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShapeArabicTable,
    ::testing::Values(
        ShapeCase{"quran", {0x0642, 0x0631, 0x0622, 0x0646}, {0xFED7, 0xFEAE, 0xFE81, 0xFEE5}},
        ShapeCase{"nashid", {0x0646, 0x0634, 0x064A, 0x062F}, {0xFEE7, 0xFEB8, 0xFEF4, 0xFEAA}},
        ShapeCase{"podcast",
                  {0x0628, 0x0648, 0x062F, 0x0643, 0x0627, 0x0633, 0x062A},
                  {0xFE91, 0xFEEE, 0xFEA9, 0xFEDB, 0xFE8E, 0xFEB3, 0xFE96}},
        ShapeCase{"kham", {0x062E, 0x0627, 0x0645}, {0xFEA7, 0xFE8E, 0xFEE1}},
        ShapeCase{"lam alef", {0x0644, 0x0627}, {0xFEFB}},
        ShapeCase{"lam alef madda", {0x0644, 0x0622}, {0xFEF5}},
        ShapeCase{"lam alef hamza below", {0x0644, 0x0625}, {0xFEF9}},
        ShapeCase{"beh lam alef", {0x0628, 0x0644, 0x0627}, {0xFE91, 0xFEFC}},
        ShapeCase{"beh lam alef hamza above", {0x0628, 0x0644, 0x0623}, {0xFE91, 0xFEF8}},
        ShapeCase{"seen lam alef meem", {0x0633, 0x0644, 0x0627, 0x0645}, {0xFEB3, 0xFEFC, 0xFEE1}},
        ShapeCase{"lam alef fathatan: mark once", {0x0644, 0x0627, 0x064B}, {0xFEFB, 0x064B}},
        ShapeCase{"mark between lam and alef kept", {0x0644, 0x064E, 0x0627}, {0xFEFB, 0x064E}},
        ShapeCase{"beh fatha", {0x0628, 0x064E}, {0xFE8F, 0x064E}},
        ShapeCase{"mark is skipped between letters", {0x0628, 0x064E, 0x0628}, {0xFE91, 0x064E, 0xFE90}},
        ShapeCase{"space breaks joining", {0x0628, 0x0020, 0x0628}, {0xFE8F, 0x0020, 0xFE8F}},
        ShapeCase{"beh hamza", {0x0628, 0x0621}, {0xFE91, 0xFE80}},
        ShapeCase{"063B alone", {0x063B}, {0x063B}},
        ShapeCase{"063B between behs", {0x0628, 0x063B, 0x0628}, {0xFE91, 0x063B, 0xFE8F}},
        ShapeCase{"tatweel joins through", {0x0628, 0x0640, 0x0628}, {0xFE91, 0x0640, 0xFE90}},
        ShapeCase{"lam after non-joiner stays isolated ligature", {0x0627, 0x0644, 0x0627}, {0xFE8D, 0xFEFB}},
        ShapeCase{"latin and digits pass", {'Q', '1', 0x00E9}, {'Q', '1', 0x00E9}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return "case" + std::to_string(info.index); });

TEST(ShapeArabic, LeavesOtherTextByteForByte)
{
    // Empty input and plain ASCII must come back with identical bytes.
    EXPECT_EQ(ShapeArabic(""), "");
    EXPECT_EQ(ShapeArabic("Qelmar Reverb 1.1 (c)"), "Qelmar Reverb 1.1 (c)");
    // A lone Arabic letter after a closing parenthesis: isolated.
    EXPECT_EQ(DecodeUtf8(ShapeArabic(")\xD8\xA8")), (std::vector<uint32_t>{')', 0xFE8F}));
}

TEST(DecodeUtf8, StrictAndLenientSequences)
{
    struct Case {
        std::string bytes;
        std::vector<uint32_t> cps;
    };
    // Literals such as "\xFF" "A" are split because A is a hex digit and would otherwise be read
    // as part of the escape. For C3 followed by A, the decoder keeps 3 from the lead and the low
    // six bits of 0x41, which are 1.
    const Case cases[] = {
        {"A", {0x41}},
        {"\xC3\xA9", {0xE9}},
        {"\xC3", {3}},                      // cut short at the end
        {"\x80", {0x80}},                   // stray continuation byte
        {"\xFF" "A", {0xFF, 0x41}},         // not a lead byte
        {"\xE2\x82", {(2u << 6) | 0x02}},   // three-byte sequence cut short
        {"\xE2\x82\xAC", {0x20AC}},
        {"\xF0\x9F\x98\x80", {0x1F600}},
        {"\xC3" "A", {(3u << 6) | 0x01}},   // next byte taken as continuation whatever it is
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeUtf8(c.bytes), c.cps) << testing::PrintToString(c.bytes);
}

TEST(AppendUtf8, EncodesOneToFourBytes)
{
    struct Case {
        uint32_t cp;
        std::string bytes;
    };
    // Includes both sides of the boundary between two and three bytes, 0x7FF and 0x800.
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0xFEFB, "\xEF\xBB\xBB"},
        {0x1F600, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        // Starting from a non-empty string shows that the bytes are added after existing text and
        // do not replace it.
        std::string s = "x";
        AppendUtf8(s, c.cp);
        EXPECT_EQ(s, "x" + c.bytes) << std::hex << c.cp;
        EXPECT_EQ(DecodeUtf8(c.bytes), std::vector<uint32_t>{c.cp});
    }
}

TEST(PresetNameTyping, AppendsPrintableCharactersUpToTheLimit)
{
    std::string name;
    // These five refusals cover the lower bound, DEL, a control character, a surrogate and the
    // first value above the Unicode range; none may change the name.
    EXPECT_FALSE(TypePresetNameChar(name, 31));
    EXPECT_FALSE(TypePresetNameChar(name, 127));
    EXPECT_FALSE(TypePresetNameChar(name, '\r'));
    EXPECT_FALSE(TypePresetNameChar(name, 0xD800));  // lone surrogate would make bad UTF-8
    EXPECT_FALSE(TypePresetNameChar(name, 0x110000));
    EXPECT_EQ(name, "");
    EXPECT_TRUE(TypePresetNameChar(name, ' '));
    EXPECT_TRUE(TypePresetNameChar(name, 0x0635));
    EXPECT_EQ(name, " \xD8\xB5");

    // The limit counts bytes, not characters: 58 + 2 is exactly 60, after which even a one-byte
    // character is refused.
    name.assign(58, 'a');
    EXPECT_TRUE(TypePresetNameChar(name, 0x0635));  // 60 bytes exactly
    EXPECT_EQ(name.size(), kPresetNameMaxBytes);
    EXPECT_FALSE(TypePresetNameChar(name, 'b'));

    name.assign(59, 'a');
    EXPECT_FALSE(TypePresetNameChar(name, 0x0635));  // never half a letter
    EXPECT_EQ(name.size(), 59u);
    // The refused two-byte letter left one byte free, so a one-byte character still fits.
    EXPECT_TRUE(TypePresetNameChar(name, 'b'));
}

TEST(PresetNameTyping, BackspaceRemovesWholeCodePoints)
{
    std::string name;
    // The characters take 1, 2, 2, 3 and 4 bytes, so backspace meets every sequence length. The
    // cast on 'A' gives the braced list a single element type, which the loop needs.
    for (uint32_t cp : {uint32_t('A'), 0x00E9u, 0x0635u, 0x20ACu, 0x1F600u})
        ASSERT_TRUE(TypePresetNameChar(name, cp));
    const std::vector<std::string> after = {
        "A\xC3\xA9\xD8\xB5\xE2\x82\xAC", "A\xC3\xA9\xD8\xB5", "A\xC3\xA9", "A", ""};
    for (const std::string& expected : after) {
        EXPECT_TRUE(ErasePresetNameChar(name));
        EXPECT_EQ(name, expected);
    }
    // With nothing left to remove, backspace reports false, so a caller can tell that nothing
    // changed.
    EXPECT_FALSE(ErasePresetNameChar(name));
}

TEST(PresetNameTyping, BackspaceOnMalformedTailRemovesOneDecodedCodePoint)
{
    struct Case {
        std::string in, out;
    };
    // What goes depends on whether the lead byte's announced length covers the tail. In the second
    // case there is no lead byte at all, so just one of the two stray bytes is removed.
    const Case cases[] = {
        {"a\x80", "a"},              // stray continuation
        {"\x80\x80", "\x80"},
        {"\xC3\xA9\xA9", "\xC3\xA9"},  // sequence plus stray byte
        {"a\xE2\x82", "a"},          // cut-short sequence is one code point
        {"\xFF", ""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_TRUE(ErasePresetNameChar(s));
        EXPECT_EQ(s, c.out) << testing::PrintToString(c.in);
    }
}

}  // namespace
}  // namespace qelmar
