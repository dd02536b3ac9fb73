#include "update/update_core.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <set>

#include "update/tests/manifest_builder.h"

namespace qelmar {
namespace {

using test::Bytes;
using test::EncodeBase64;
using test::EntryFields;
using test::EntryJson;
using test::Hex64;
using test::ManifestJson;
using test::PayloadJson;

// Stand-in signature: 256 bytes derived from an FNV-1a hash of the payload.
std::vector<uint8_t> FakeSign(const std::vector<uint8_t>& payload)
{
    uint32_t h = 2166136261u;
    for (uint8_t b : payload)
        h = (h ^ b) * 16777619u;
    std::vector<uint8_t> sig(256);
    for (size_t i = 0; i < sig.size(); ++i)
        sig[i] = static_cast<uint8_t>((h >> ((i % 4) * 8)) ^ i);
    return sig;
}

class FakeVerifier : public SignatureVerifier {
public:
    bool Verify(const std::vector<uint8_t>& payload, const std::vector<uint8_t>& signature) const override
    {
        return signature == FakeSign(payload);
    }
};

std::string Signed(const std::string& payload, const std::string& schema = "2", const std::string& alg = "RS256")
{
    const auto bytes = Bytes(payload);
    return ManifestJson(schema, alg, EncodeBase64(bytes), EncodeBase64(FakeSign(bytes)));
}

std::string SignedEntry(const EntryFields& e)
{
    return Signed(PayloadJson({EntryJson(e)}));
}

EntryFields With(void (*edit)(EntryFields&))
{
    EntryFields e;
    edit(e);
    return e;
}

std::string BreakLines(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i && i % 60 == 0)
            out += "\r\n ";
        out += s[i];
    }
    return out;
}

std::string StripPadding(std::string s)
{
    s.erase(std::remove(s.begin(), s.end(), '='), s.end());
    return s;
}

struct ManifestCase {
    const char* name;
    std::string manifest;
    const char* reason;
    std::string compiled = "1.1.2";
    bool allowHttp = false;
};

std::vector<ManifestCase> ManifestCases()
{
    const EntryFields base;
    const auto payload = Bytes(PayloadJson({EntryJson(base)}));
    const std::string p64 = EncodeBase64(payload);
    const std::string s64 = EncodeBase64(FakeSign(payload));
    auto flipped = payload;
    flipped[flipped.size() / 2] ^= 0x01;
    auto shortSig = FakeSign(payload);
    shortSig.pop_back();
    const std::string other = PayloadJson({EntryJson(With([](EntryFields& e) { e.id = "x"; }))});

    std::vector<ManifestCase> c = {
        {"not json", "hello", "bad-schema"},
        {"schema missing", "{\"alg\": \"RS256\"}", "bad-schema"},
        {"schema 3", Signed(PayloadJson({EntryJson(base)}), "3"), "bad-schema"},
        {"schema wraps to 2 unless saturated", Signed(PayloadJson({EntryJson(base)}), "4294967298"), "bad-schema"},
        {"schema negative", Signed(PayloadJson({EntryJson(base)}), "-2"), "bad-schema"},
        {"schema quoted", Signed(PayloadJson({EntryJson(base)}), "\"2\""), "ok"},
        {"alg lower case", Signed(PayloadJson({EntryJson(base)}), "2", "rs256"), "bad-alg"},
        {"alg missing", "{\"schema\": 2, \"payload\": \"" + p64 + "\"}", "bad-alg"},
        {"payload empty", ManifestJson("2", "RS256", "", s64), "unsigned"},
        {"sig missing", "{\"schema\": 2, \"alg\": \"RS256\", \"payload\": \"" + p64 + "\"}", "unsigned"},
        {"payload only fill", ManifestJson("2", "RS256", "====", s64), "bad-payload-encoding"},
        {"payload bad char", ManifestJson("2", "RS256", "ab*d", s64), "bad-payload-encoding"},
        {"payload url-safe alphabet", ManifestJson("2", "RS256", "ab-_", s64), "bad-payload-encoding"},
        {"sig bad char", ManifestJson("2", "RS256", p64, "!!!!"), "bad-signature-encoding"},
        {"sig single char", ManifestJson("2", "RS256", p64, "A="), "bad-signature-encoding"},
        {"sig 255 bytes", ManifestJson("2", "RS256", p64, EncodeBase64(shortSig)), "bad-signature"},
        {"payload byte flipped", ManifestJson("2", "RS256", EncodeBase64(flipped), s64), "bad-signature"},
        {"sig of another payload", ManifestJson("2", "RS256", p64, EncodeBase64(FakeSign(Bytes(other)))),
         "bad-signature"},
        {"base64 broken across lines", ManifestJson("2", "RS256", BreakLines(p64), BreakLines(s64)), "ok"},
        {"base64 without fill", ManifestJson("2", "RS256", StripPadding(p64), StripPadding(s64)), "ok"},
        {"plugin absent", Signed(other), "plugin-not-in-manifest"},
        {"plugins not an array", Signed("{\"plugins\": " + EntryJson(base) + "}"), "plugin-not-in-manifest"},
        {"id differs in case", SignedEntry(With([](EntryFields& e) { e.id = "Qelmar-EQ"; })), "plugin-not-in-manifest"},
        {"name missing", SignedEntry(With([](EntryFields& e) { e.name = ""; })), "entry-missing-fields"},
        {"version missing", SignedEntry(With([](EntryFields& e) { e.version = ""; })), "entry-missing-fields"},
        {"entry missing", SignedEntry(With([](EntryFields& e) { e.entry = ""; })), "entry-missing-fields"},
        {"file missing", SignedEntry(With([](EntryFields& e) { e.file = ""; })), "insecure-url"},
        {"file http", SignedEntry(With([](EntryFields& e) { e.file = "http://d.invalid/a"; })), "insecure-url"},
        {"file HTTPS upper case", SignedEntry(With([](EntryFields& e) { e.file = "HTTPS://d.invalid/a"; })),
         "insecure-url"},
        {"sha256 63 digits", SignedEntry(With([](EntryFields& e) { e.sha256.pop_back(); })), "bad-sha256-field"},
        {"sha256 with g", SignedEntry(With([](EntryFields& e) { e.sha256[10] = 'g'; })), "bad-sha256-field"},
        {"sha256 65 digits", SignedEntry(With([](EntryFields& e) { e.sha256 += 'a'; })), "bad-sha256-field"},
        {"sha256 upper case", SignedEntry(With([](EntryFields& e) { e.sha256 = Hex64('F'); })), "ok"},
        {"key text inside an earlier value",
         Signed(PayloadJson({"{\"id\": \"qelmar-eq\", \"name\": \"N\", \"version\": \"1.1.3\", "
                             "\"file\": \"https://d.invalid/a\", \"note\": \"sha256\", "
                             "\"x\": \"zz\", \"sha256\": \"" +
                             Hex64('a') + "\", \"entry\": \"e\", \"files\": [{\"path\": \"e\", \"sha256\": \"" +
                             Hex64('b') + "\"}]}"})),
         "bad-sha256-field"},
        {"no file for entry", SignedEntry(With([](EntryFields& e) { e.filesPath = "other"; })),
         "missing-or-bad-file-sha"},
        {"file sha short", SignedEntry(With([](EntryFields& e) { e.filesSha = "abc"; })), "missing-or-bad-file-sha"},
        {"older", SignedEntry(With([](EntryFields& e) { e.version = "1.1.1"; })), "downgrade-refused"},
        {"same", SignedEntry(With([](EntryFields& e) { e.version = "1.1.2"; })), "already-current"},
        {"same with trailing zero", SignedEntry(With([](EntryFields& e) { e.version = "1.1.2.0"; })),
         "already-current"},
        {"newer", SignedEntry(base), "ok"},
        {"second entry matches",
         Signed(PayloadJson({EntryJson(With([](EntryFields& e) { e.id = "qelmar-reverb"; })), EntryJson(base)})), "ok"},
    };
    ManifestCase tenth{"1.10.0 over 1.9.9", SignedEntry(With([](EntryFields& e) { e.version = "1.10.0"; })), "ok"};
    tenth.compiled = "1.9.9";
    c.push_back(tenth);
    ManifestCase allowed{"file http allowed", SignedEntry(With([](EntryFields& e) { e.file = "http://d.invalid/a"; })),
                         "ok"};
    allowed.allowHttp = true;
    c.push_back(allowed);
    return c;
}

TEST(ValidateManifest, ReasonForEveryCase)
{
    const FakeVerifier verifier;
    std::set<std::string> seen;
    for (const ManifestCase& c : ManifestCases()) {
        SCOPED_TRACE(c.name);
        const ManifestVerdict v = ValidateManifest(c.manifest, "qelmar-eq", c.compiled, verifier, c.allowHttp);
        EXPECT_EQ(v.reason, c.reason);
        EXPECT_EQ(v.refused, std::string(c.reason) == "ok" ? 0 : 1);
        seen.insert(v.reason);
    }
    // The table reaches every outcome.
    for (const char* r : {"bad-schema", "bad-alg", "unsigned", "bad-payload-encoding", "bad-signature-encoding",
                          "bad-signature", "plugin-not-in-manifest", "entry-missing-fields", "insecure-url",
                          "bad-sha256-field", "missing-or-bad-file-sha", "downgrade-refused", "already-current", "ok"})
        EXPECT_EQ(seen.count(r), 1u) << r;
}

TEST(ValidateManifest, AcceptedVerdictCarriesEntryFields)
{
    const FakeVerifier verifier;
    EntryFields e;
    e.sha256 = Hex64('C');
    const ManifestVerdict v = ValidateManifest(SignedEntry(e), "qelmar-eq", "1.1.2", verifier, false);
    ASSERT_EQ(v.reason, "ok");
    EXPECT_EQ(v.id, "qelmar-eq");
    EXPECT_EQ(v.name, "Qelmar EQ");
    EXPECT_EQ(v.version, "1.1.3");
    EXPECT_EQ(v.file, e.file);
    EXPECT_EQ(v.sha256, Hex64('C'));
    EXPECT_EQ(v.entry, "Qelmar EQ.vst3");
    EXPECT_EQ(v.entrySha256, Hex64('b'));
}

TEST(ValidateManifest, FilesBeforeOwnShaGivesFirstFileHash)
{
    const FakeVerifier verifier;
    const std::string entry = "{\"id\": \"qelmar-eq\", \"name\": \"N\", \"version\": \"2\", "
                              "\"file\": \"https://d.invalid/a\", \"entry\": \"e\", "
                              "\"files\": [{\"path\": \"x\", \"sha256\": \"" +
                              Hex64('1') + "\"}, {\"path\": \"e\", \"sha256\": \"" + Hex64('2') +
                              "\"}], \"sha256\": \"not-hex\"}";
    const ManifestVerdict v = ValidateManifest(Signed(PayloadJson({entry})), "qelmar-eq", "1.1.2", verifier, false);
    EXPECT_EQ(v.reason, "ok");
    EXPECT_EQ(v.sha256, Hex64('1'));
    EXPECT_EQ(v.entrySha256, Hex64('2'));
}

TEST(DecodeBase64, Cases)
{
    struct Case {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {"TWFu", true, "Man"},        {"TWE=", true, "Ma"},       {"TWE", true, "Ma"}, {"TQ==", true, "M"},
        {"T W\r\nF\tu", true, "Man"}, {"=T=W=F=u=", true, "Man"}, {"", true, ""},      {"A", true, ""},
        {"TW-u", false, ""},          {"TWFu\x80", false, ""},    {"TW.u", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::vector<uint8_t> out;
        EXPECT_EQ(DecodeBase64(c.in, out), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(out.begin(), out.end()), c.out);
        }
    }
    std::vector<uint8_t> all(256);
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> back;
    ASSERT_TRUE(DecodeBase64(EncodeBase64(all), back));
    EXPECT_EQ(back, all);
}

TEST(JsonFindInt, Cases)
{
    struct Case {
        const char* text;
        int32_t expected;
    } cases[] = {
        {"{\"schema\": 2}", 2},
        {"{\"schema\" :\r\n\t \"2\"}", 2},
        {"{\"schema\": 17.5}", 17},
        {"{\"schema\": -2}", -9},
        {"{\"schema\": x}", -9},
        {"{\"schema\" 2}", -9},
        {"{\"schema\":   ", -9},
        {"{\"schema\": \"", -9},
        {"{\"other\": 2}", -9},
        {"{schema: 2}", -9},
        {"{\"schema\": 2147483647}", INT32_MAX},
        {"{\"schema\": 4294967298}", INT32_MAX},
        {"{\"schema\": 99999999999999999999999999}", INT32_MAX},
        {"{\"note\": \"schema\", \"x\": \"y\", \"schema\": 2}", -9},  // first occurrence: the string value
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonFindInt(c.text, "schema", -9), c.expected);
    }
}

TEST(JsonFindString, Cases)
{
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"{\"k\": \"v\"}", "v"},
        {"{\"k\"::: \r\n\"v\"}", "v"},
        {"{\"k\": \"a\\\"b\"}", "a\"b"},
        {"{\"k\": \"a\\nb\"}", "a\nb"},
        {"{\"k\": \"\\u0041\"}", "A"},
        {"{\"k\": \"a\\\\\"}", "a\\"},
        {"{\"k\": \"\"}", ""},
        {"{\"k\": 5}", ""},
        {"{\"k\": \"open", ""},
        {"{\"k\": \"open\\", ""},
        {"{\"k\" \"v\", \"m\": \"w\"}", "w"},  // the first colon after the key may be further on
        {"{\"k\"}", ""},
        {"{\"x\": \"v\"}", ""},
        {"{\"a\": {\"k\": \"inner\"}, \"k\": \"outer\"}", "inner"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(JsonFindString(c.text, "k"), c.expected);
    }
}

TEST(JsonFindObjects, Cases)
{
    using testing::ElementsAre;
    EXPECT_THAT(JsonFindObjects("{\"p\": [{\"a\": 1}, {\"b\": {\"c\": 2}}]}", "p"),
                ElementsAre("{\"a\": 1}", "{\"b\": {\"c\": 2}}"));
    EXPECT_THAT(JsonFindObjects("{\"p\": [{\"a\": 1}], \"q\": [{\"z\": 1}]}", "p"), ElementsAre("{\"a\": 1}"));
    EXPECT_THAT(JsonFindObjects("{\"p\": [{\"a\": 1}, {\"b\": 2", "p"), ElementsAre("{\"a\": 1}"));
    EXPECT_THAT(JsonFindObjects("{\"p\": []}", "p"), ElementsAre());
    EXPECT_THAT(JsonFindObjects("{\"p\": 1}", "p"), ElementsAre());
    EXPECT_THAT(JsonFindObjects("{\"x\": [{}]}", "p"), ElementsAre());
    // Braces in strings count: the "}" closes the object early.
    EXPECT_THAT(JsonFindObjects("{\"p\": [{\"s\": \"}\", \"t\": 1}]}", "p"), ElementsAre("{\"s\": \"}"));
    // A ']' inside an object does not end the scan.
    EXPECT_THAT(JsonFindObjects("{\"p\": [{\"f\": []}, {}]}", "p"), ElementsAre("{\"f\": []}", "{}"));
}

TEST(CompareVersions, Cases)
{
    struct Case {
        const char* a;
        const char* b;
        int expected;
    } cases[] = {
        {"1.1.3", "1.1.2", 1},
        {"1.1.2", "1.1.2", 0},
        {"1.1.1", "1.1.2", -1},
        {"1.10.0", "1.9.9", 1},
        {"1.9", "1.10", -1},
        {"1.2", "1.2.0", 0},
        {"1.2a", "1.2", 0},
        {"v1.2", "1.2", 0},
        {"1.2.1", "1.2", 1},
        {"", "", 0},
        {"", "0.0", 0},
        {"", "0.1", -1},
        {"2", "10", -1},
        {"1..2", "1.2", 0},
        {"01.2", "1.2", 0},
        {"99999999999", "2147483647", 0},  // both saturate
        {"99999999999", "1.1.2", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
        EXPECT_EQ(CompareVersions(c.a, c.b), c.expected);
        EXPECT_EQ(CompareVersions(c.b, c.a), -c.expected);
    }
}

TEST(FieldChecks, HttpsAndSha256)
{
    EXPECT_TRUE(IsHttpsUrl("https://x"));
    EXPECT_TRUE(IsHttpsUrl("https://"));
    EXPECT_FALSE(IsHttpsUrl("http://x"));
    EXPECT_FALSE(IsHttpsUrl("Https://x"));
    EXPECT_FALSE(IsHttpsUrl(" https://x"));
    EXPECT_TRUE(IsSha256Hex("0123456789abcdefABCDEF" + std::string(42, '0')));
    EXPECT_FALSE(IsSha256Hex(std::string(63, '0') + " "));
    EXPECT_FALSE(IsSha256Hex(""));
    EXPECT_TRUE(AllowHttpValue("1"));
    for (const char* v : {"", "11", "true", "1 ", " 1", "0"})
        EXPECT_FALSE(AllowHttpValue(v)) << v;
    EXPECT_FALSE(AllowHttpValue(nullptr));
}

struct CourseCase {
    const char* name;
    std::string id;
    bool fetchOk;
    std::string body;
    std::string reason;
    std::vector<std::string> lines;
};

TEST(RunUpdateCheckCourse, LogLines)
{
    const std::string head = "check: id=qelmar-eq app=Qelmar EQ version=1.1.2 manifest=https://h.invalid/m.json";
    const std::string unreachable = "check: manifest unreachable, staying offline";
    const CourseCase cases[] = {
        {"accepted",
         "qelmar-eq",
         true,
         "{}",
         "ok",
         {head, "check: signature ok for qelmar-eq 1.1.3",
          "check: auto-install is locked (QELMAR_AUTO_INSTALL=0); stopping after verification"}},
        {"refused current",
         "qelmar-eq",
         true,
         "{}",
         "already-current",
         {head, "check: REFUSED (already-current) - nothing downloaded, installed file untouched"}},
        {"refused downgrade",
         "qelmar-eq",
         true,
         "{}",
         "downgrade-refused",
         {head, "check: REFUSED (downgrade-refused) - nothing downloaded, installed file untouched"}},
        {"fetch failed", "qelmar-eq", false, "{}", "", {head, unreachable}},
        {"empty body", "qelmar-eq", true, "", "", {head, unreachable}},
        {"no id",
         "",
         true,
         "{}",
         "",
         {"check: id= app=Qelmar EQ version=1.1.2 manifest=https://h.invalid/m.json",
          "check: no plugin id compiled in, refusing"}},
    };
    for (const CourseCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines;
        int fetches = 0;
        UpdateCheckIo io;
        io.log = [&](const std::string& m) { lines.push_back(m); };
        io.fetch = [&](std::vector<uint8_t>& body) {
            ++fetches;
            body.assign(c.body.begin(), c.body.end());
            return c.fetchOk;
        };
        io.validate = [&](const std::string& text) {
            EXPECT_EQ(text, c.body);
            ManifestVerdict v;
            v.reason = c.reason;
            v.refused = c.reason == "ok" ? 0 : 1;
            v.id = "qelmar-eq";
            v.version = "1.1.3";
            return v;
        };
        RunUpdateCheckCourse(c.id, "Qelmar EQ", "1.1.2", "https://user:secret@h.invalid/m.json", io);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(fetches, c.id.empty() ? 0 : 1);
    }
}

TEST(StripUrlCredentials, Cases)
{
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"https://h.invalid/p", "https://h.invalid/p"},
        {"https://u:p@h.invalid/p", "https://h.invalid/p"},
        {"http://u@127.0.0.1:8080/p?q=a@b", "http://127.0.0.1:8080/p?q=a@b"},
        {"https://u:p@x@h.invalid", "https://h.invalid"},
        {"https://h.invalid/a@b", "https://h.invalid/a@b"},
        {"https://h.invalid?x@y", "https://h.invalid?x@y"},
        {"u:p@h.invalid/p", "h.invalid/p"},
        {"", ""},
        {"@", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StripUrlCredentials(c.in), c.out) << c.in;
}

TEST(FormatUpdateLogLine, StampAndMessage)
{
    EXPECT_EQ(FormatUpdateLogLine(2026, 1, 2, 3, 4, 5, "check: x"), "[2026-01-02 03:04:05] check: x\r\n");
    // A message cannot start a forged line.
    EXPECT_EQ(FormatUpdateLogLine(2026, 12, 31, 23, 59, 59, "a\r\n[x] b\tc"), "[2026-12-31 23:59:59] a  [x] b c\r\n");
    EXPECT_EQ(FormatUpdateLogLine(2026, 1, 1, 0, 0, 0, "Qelmar \xd9\x82"), "[2026-01-01 00:00:00] Qelmar \xd9\x82\r\n");
}

TEST(UpdatePaths, JoinAndDirectory)
{
    EXPECT_EQ(JoinPath(L"D:\\logs\\", L"update.log"), L"D:\\logs\\update.log");
    EXPECT_EQ(JoinPath(L"D:\\logs", L"update.log"), L"D:\\logs\\update.log");
    EXPECT_EQ(JoinPath(L"D:/logs/", L"update.log"), L"D:/logs/update.log");
    EXPECT_EQ(JoinPath(L"", L"update.log"), L"update.log");

    EXPECT_EQ(ChooseUpdateDirectory(L"D:\\logs\\", L"C:\\L"), L"D:\\logs\\");
    EXPECT_EQ(ChooseUpdateDirectory(L"", L"C:\\Users\\a\\AppData\\Local"),
              L"C:\\Users\\a\\AppData\\Local\\Qelmar\\updates");
    EXPECT_EQ(JoinPath(ChooseUpdateDirectory(L"", L""), L"update.log"),
              L"C:\\Users\\Public\\Qelmar\\updates\\update.log");
}

TEST(UpdatePaths, DirectoryChainSteps)
{
    using testing::ElementsAre;
    EXPECT_THAT(DirectoryChainSteps(L"C:\\Users\\Public\\Qelmar\\updates"),
                ElementsAre(L"C:\\Users\\", L"C:\\Users\\Public\\", L"C:\\Users\\Public\\Qelmar\\",
                            L"C:\\Users\\Public\\Qelmar\\updates"));
    EXPECT_THAT(DirectoryChainSteps(L"D:/a/b/"), ElementsAre(L"D:/a/", L"D:/a/b/", L"D:/a/b/"));
    EXPECT_THAT(DirectoryChainSteps(L"C:\\"), ElementsAre(L"C:\\"));
    EXPECT_THAT(DirectoryChainSteps(L"ab\\c"), ElementsAre(L"ab\\c"));
    EXPECT_THAT(DirectoryChainSteps(L""), ElementsAre());
}

#ifndef _WIN32
#ifndef QELMAR_TEST_PUBKEY_PEM
#error "QELMAR_TEST_PUBKEY_PEM must name the configured public key file"
#endif
// Runs a shell command; its standard output, or false when it cannot run or exits non-zero.
bool RunCommand(const std::string& cmd, std::string& out)
{
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return false;
    out.clear();
    char buf[1024];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    return pclose(p) == 0;
}

// The compiled-in key is the configured PEM file, byte for byte.
TEST(BuiltinManifestKey, MatchesConfiguredKeyFile)
{
    std::string text;
    if (!RunCommand("openssl version >/dev/null 2>&1", text))
        GTEST_SKIP() << "openssl not available";
    // With openssl present, an unreadable or corrupt key file is a failure.
    ASSERT_TRUE(
        RunCommand(std::string("openssl rsa -pubin -noout -modulus -in '") + QELMAR_TEST_PUBKEY_PEM + "'", text))
        << "openssl cannot read " << QELMAR_TEST_PUBKEY_PEM;
    ASSERT_EQ(text.rfind("Modulus=", 0), 0u) << text;
    std::string hex = text.substr(8, 512);
    std::string mine;
    char two[3];
    for (uint8_t b : BuiltinManifestKey().modulus) {
        std::snprintf(two, sizeof two, "%02X", b);
        mine += two;
    }
    EXPECT_EQ(mine, hex);
    const uint8_t e[3] = {0x01, 0x00, 0x01};
    EXPECT_TRUE(std::equal(e, e + 3, BuiltinManifestKey().exponent));
}
#endif

}  // namespace
}  // namespace qelmar
