// JSON escapes in manifest strings, as generators that escape non-ASCII text write them.
#include "update/update_core.h"

#include <gtest/gtest.h>

#include "update/tests/manifest_builder.h"

namespace qelmar {
namespace {

TEST(JsonFindStringEscapes, Decoded)
{
    struct Case {
        std::string text;
        std::string expected;
    } cases[] = {
        {"{\"k\": \"\\u0051elmar\"}", "Qelmar"},
        {"{\"k\": \"a\\tb\\nc\\rd\\be\\ff\"}", "a\tb\nc\rd\be\ff"},
        {"{\"k\": \"\\u00e9\\u0642\"}", "\xC3\xA9\xD9\x82"},    // two and three bytes
        {"{\"k\": \"\\uD83C\\uDFB5!\"}", "\xF0\x9F\x8E\xB5!"},  // surrogate pair
        {"{\"k\": \"\\ud83c\\udfb5\"}", "\xF0\x9F\x8E\xB5"},    // lower-case hex
        {"{\"k\": \"\\uD83Cx\"}", "\xEF\xBF\xBDx"},             // lone high surrogate
        {"{\"k\": \"\\uDFB5\"}", "\xEF\xBF\xBD"},               // lone low surrogate
        {"{\"k\": \"\\uD83C\\u0041\"}", "\xEF\xBF\xBD"
                                        "A"},  // high then no low
        {"{\"k\": \"\\u0000\"}", std::string(1, '\0')},
        // Anything else after a backslash is the character itself, as before.
        {"{\"k\": \"a\\\"b\\\\c\\/d\\qe\"}", "a\"b\\c/dqe"},
        {"{\"k\": \"\\u12\"}", "u12"},
        {"{\"k\": \"\\u12G4\"}", "u12G4"},
        {"{\"k\": \"\\u", ""},
        {"{\"k\": \"\\u0041", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonFindString(c.text, "k"), c.expected);
    }
}

class AcceptAll : public SignatureVerifier {
public:
    bool Verify(const std::vector<uint8_t>&, const std::vector<uint8_t>&) const override { return true; }
};

TEST(JsonFindStringEscapes, EscapedEntryIsFoundAndReadAsWritten)
{
    test::EntryFields e;
    e.id = "\\u0071elmar-eq";
    e.name = "\\u0642\\u0644\\u0645\\u0627\\u0631 EQ";
    e.entry = "Qelmar\\tEQ.vst3";
    e.filesPath = e.entry;
    const std::string payload = test::PayloadJson({test::EntryJson(e)});
    const std::string manifest = test::ManifestJson("2", "RS256", test::EncodeBase64(test::Bytes(payload)),
                                                    test::EncodeBase64(std::vector<uint8_t>(256, 1)));
    const AcceptAll verifier;
    const ManifestVerdict v = ValidateManifest(manifest, "qelmar-eq", "1.1.2", verifier, false);
    ASSERT_EQ(v.reason, "ok");
    EXPECT_EQ(v.id, "qelmar-eq");
    EXPECT_EQ(v.name, "\xD9\x82\xD9\x84\xD9\x85\xD8\xA7\xD8\xB1 EQ");
    EXPECT_EQ(v.entry, "Qelmar\tEQ.vst3");
}

}  // namespace
}  // namespace qelmar
