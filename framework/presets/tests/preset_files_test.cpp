/*
 * Tests the code that turns a preset name into a file name, writes the preset as JSON, reads it
 * back and lists a plug-in's folder. Most tests work under a temporary user folder: they write
 * with WritePresetJson or plant raw text with Put, then compare bytes, values and listing. File
 * names lose information, so the name stored inside the JSON tells presets apart. Failures are
 * checked by return value and by what is left in the out arguments or on disk. Changes to the
 * locale, current folder or file-size limit affect the whole process and are undone before the
 * results are compared.
 */
#include "framework/presets/preset_files.h"
#include "framework/text/arabic_text.h"
#include "framework/presets/preset_fs.h"
#include "framework/presets/tests/temp_appdata.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <csignal>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace qelmar {
namespace {

namespace fs = std::filesystem;

// Entry i names entry i of the six-value arrays below, so index 0 is gain_db and index 3 is
// ceiling_db.
const char* const kMaxKeys[6] = {"gain_db", "character_pct", "width_pct", "ceiling_db", "release_ms", "true_peak"};
// Three letters of two UTF-8 bytes. In a file name each byte takes three characters, such as _D8,
// so the name becomes 18 characters long.
const std::string kArabic = "\xD8\xB5\xD9\x88\xD8\xAA";  // SAD WAW TEH

std::vector<std::string> Names(const std::vector<PresetFile>& files)
{
    std::vector<std::string> names;
    for (const PresetFile& f : files)
        names.push_back(f.name);
    return names;
}

// ASCII punctuation and spaces tested here become one underscore, bytes above ASCII an underscore
// and two hex digits. The mapping can't be undone: "a b" and "a_b" both give a_b.json.
TEST(PresetFileName, MapsEveryByteToASafeName)
{
    struct Case {
        std::string name, file;
    };
    // In "../x" the dots and the slash each turn into an underscore, so no path step is left.
    // Device names match whole and in either case: nul gets a trailing underscore, while CONSOLE
    // and COM0 do not.
    const Case cases[] = {
        {"My Preset 1", "My_Preset_1.json"},
        {"", "preset.json"},
        {kArabic, "_D8_B5_D9_88_D8_AA.json"},
        {"../x", "___x.json"},
        {"a/b\\c:d", "a_b_c_d.json"},
        {"Keep-_09Az", "Keep-_09Az.json"},
        {"say \"hi\"", "say__hi_.json"},
        {"CON", "CON_.json"},  // Windows device names would not be files
        {"nul", "nul_.json"},
        {"com1", "com1_.json"},
        {"LPT9", "LPT9_.json"},
        {"CONSOLE", "CONSOLE.json"},
        {"COM0", "COM0.json"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PresetFileName(c.name), c.file) << c.name;
}

class PresetFiles : public TempAppData {};

TEST_F(PresetFiles, DirectoryIsCreatedUnderAppData)
{
    const std::string dir = PresetDirectory("qelmar-eq");
    EXPECT_EQ(fs::u8path(dir), folder("qelmar-eq"));
    EXPECT_TRUE(fs::is_directory(folder("qelmar-eq")));
    // There is no trailing separator, so code that appends a file name has to add one.
    EXPECT_NE(dir.back(), presetfs::Separator());
}

TEST_F(PresetFiles, DirectoryFallsBackToCurrentFolderWithoutAppData)
{
    // An empty APPDATA counts as no user folder, and the preset path then starts at the current
    // directory.
    presetfs::SetEnv("APPDATA", "");
    const fs::path saved = fs::current_path();
    fs::current_path(root_);
    const std::string dir = PresetDirectory("qelmar-reverb");
    const bool made = fs::is_directory(root_ / "Qelmar" / "Presets" / "qelmar-reverb");
    // The current directory belongs to the whole process, so it goes back before the checks and
    // later tests.
    fs::current_path(saved);
    EXPECT_EQ(dir.substr(0, 2), std::string(".") + presetfs::Separator());
    EXPECT_TRUE(made);
}

TEST_F(PresetFiles, MakeDirectoriesCreatesEveryLevel)
{
    const std::string deep = (appData_ / "a" / "b" / "c").u8string();
    MakePresetDirectories(deep);
    MakePresetDirectories(deep);  // existing levels are fine
    EXPECT_TRUE(fs::is_directory(appData_ / "a" / "b" / "c"));
}

TEST_F(PresetFiles, WriterProducesExactBytes)
{
    // The host may have set a locale with a decimal comma; the file must not follow it.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that old points to.
    const std::string savedLocale = old ? old : "C";
    // Locale names differ between systems; the first one installed stays in force during the
    // write. If none is, the locale is unchanged and the byte comparison still runs.
    for (const char* decimalComma : {"de_DE.UTF-8", "de_DE", "German_Germany.1252", "de-DE"}) {
        if (std::setlocale(LC_NUMERIC, decimalComma))
            break;
    }

    // Numbers are written with six significant digits, so 1234567 becomes 1.23457e+06 and is read
    // back as 1234570. The tiny -1e-12 is written as 0, without a minus sign.
    const double values[6] = {1234567, 0.25, 12000, -1e-12, 150.5, 1};
    std::string path;
    ASSERT_TRUE(WritePresetJson("qelmar-maximizer", "Say \"hi\" \\", kMaxKeys, values, 6, &path));
    std::setlocale(LC_NUMERIC, savedLocale.c_str());

    // The space and quote before hi give two underscores; the quote, space and backslash after it
    // give three.
    EXPECT_EQ(fs::u8path(path), folder("qelmar-maximizer") / "Say__hi___.json");
    const std::string expected = "{\n"
                                 "  \"plugin\": \"qelmar-maximizer\",\n"
                                 "  \"version\": 1,\n"
                                 "  \"name\": \"Say \\\"hi\\\" \\\\\",\n"
                                 "  \"params\": {\n"
                                 "    \"gain_db\": 1.23457e+06,\n"
                                 "    \"character_pct\": 0.25,\n"
                                 "    \"width_pct\": 12000,\n"
                                 "    \"ceiling_db\": 0,\n"
                                 "    \"release_ms\": 150.5,\n"
                                 "    \"true_peak\": 1\n"
                                 "  }\n"
                                 "}\n";
    EXPECT_EQ(Slurp(path), expected);

    std::string name;
    double back[6] = {};
    ASSERT_TRUE(ReadPresetJson(path, kMaxKeys, 6, name, back));
    EXPECT_EQ(name, "Say \"hi\" \\");
    EXPECT_DOUBLE_EQ(back[0], 1234570);
    EXPECT_DOUBLE_EQ(back[1], 0.25);
    EXPECT_DOUBLE_EQ(back[3], 0.0);
    EXPECT_DOUBLE_EQ(back[4], 150.5);
}

// JSON has no number for NaN or infinity. One such value among good ones refuses the whole preset,
// and no file appears.
TEST_F(PresetFiles, WriterRefusesNonFiniteValues)
{
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        const double values[6] = {1, 2, 3, bad, 5, 1};
        EXPECT_FALSE(WritePresetJson("qelmar-maximizer", "bad", kMaxKeys, values, 6));
    }
    EXPECT_FALSE(fs::exists(folder("qelmar-maximizer") / "bad.json"));
}

// One reader input with its full outcome. A read can return false and still fill some values and
// the name: with ratio missing, the result is {1, unset, 3} and the name m.
struct ReadCase {
    const char* what;
    std::string text;
    bool ok;
    std::vector<double> values;  // expected values (NaN: left as it was)
    std::string name;            // expected name ("?" when the out name stays unchanged)
};

class PresetReader : public TempAppData, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PresetReader, ReadsParamsObjectOnly)
{
    const ReadCase& c = GetParam();
    const fs::path p = appData_ / "case.json";
    Put(p, c.text);
    const char* keys[3] = {"size", "ratio", "mix_pct"};
    // No case expects -777, so a slot that still holds it was not written.
    const double sentinel = -777;
    double values[3] = {sentinel, sentinel, sentinel};
    std::string name = "?";
    EXPECT_EQ(ReadPresetJson(p.u8string(), keys, 3, name, values), c.ok) << c.what;
    for (int i = 0; i < 3; ++i) {
        // NaN compares unequal to itself, so the marker has to be found with isnan.
        if (std::isnan(c.values[i]))
            EXPECT_EQ(values[i], sentinel) << c.what << " key " << keys[i];
        else
            EXPECT_DOUBLE_EQ(values[i], c.values[i]) << c.what << " key " << keys[i];
    }
    EXPECT_EQ(name, c.name) << c.what;
}

const double kUnset = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, PresetReader,
    ::testing::Values(
        ReadCase{"plain", R"({"name":"n","params":{"size":1,"ratio":2,"mix_pct":3}})", true, {1, 2, 3}, "n"},
        ReadCase{"other order, extra members, nested values",
                 "{ \"params\" : { \"mix_pct\" : 3e1 , \"extra\" : {\"size\": 99, \"l\": [1, {\"ratio\": 5}]},"
                 " \"ratio\":-2.5, \"size\" :\t0.5 },\n \"version\": 7, \"tags\": [\"size\", {}],"
                 " \"name\" : \"late\", \"plugin\": \"x\" }",
                 true,
                 {0.5, -2.5, 30},
                 "late"},
        ReadCase{"CR LF and tabs",
                 "{\r\n\t\"name\":\t\"w\",\r\n\t\"params\":\r\n{\r\n\"size\":\r\n7,\r\n\"ratio\""
                 ":8,\"mix_pct\":9\r\n}\r\n}\r\n",
                 true,
                 {7, 8, 9},
                 "w"},
        ReadCase{"a name equal to a key is not read as its value",
                 R"({"name":"size","params":{"ratio":2,"mix_pct":3}})",
                 false,
                 {kUnset, 2, 3},
                 "size"},
        ReadCase{"keys outside params do not count",
                 R"({"size":1,"ratio":2,"mix_pct":3,"params":{}})",
                 false,
                 {kUnset, kUnset, kUnset},
                 "?"},
        ReadCase{"missing key fails, others filled",
                 R"({"name":"m","params":{"size":1,"mix_pct":3}})",
                 false,
                 {1, kUnset, 3},
                 "m"},
        ReadCase{"NaN fails", R"({"params":{"size":nan,"ratio":2,"mix_pct":3}})", false, {kUnset, 2, 3}, "?"},
        ReadCase{
            "infinity fails", R"({"params":{"size":1,"ratio":-Infinity,"mix_pct":3}})", false, {1, kUnset, 3}, "?"},
        ReadCase{"overflow fails", R"({"params":{"size":1,"ratio":2,"mix_pct":1e999}})", false, {1, 2, kUnset}, "?"},
        ReadCase{"text value fails", R"({"params":{"size":"12","ratio":2,"mix_pct":3}})", false, {kUnset, 2, 3}, "?"},
        ReadCase{"first occurrence of a key wins",
                 R"({"params":{"size":1,"size":5,"ratio":2,"mix_pct":3}})",
                 true,
                 {1, 2, 3},
                 "?"},
        ReadCase{"escapes in the name",
                 R"({"name":"a\"b\\c\u0635\ud83d\ude00\/","params":{"size":1,"ratio":2,"mix_pct":3}})",
                 true,
                 {1, 2, 3},
                 "a\"b\\c\xD8\xB5\xF0\x9F\x98\x80/"},
        ReadCase{"cut short after the keys",
                 R"({"name":"t","params":{"size":1,"ratio":2,"mix_pct":3)",
                 true,
                 {1, 2, 3},
                 "t"},
        ReadCase{"cut short inside params", R"({"params":{"size":1,"ratio":)", false, {1, kUnset, kUnset}, "?"},
        ReadCase{"not an object", R"(["size", 1, "ratio", 2, "mix_pct", 3])", false, {kUnset, kUnset, kUnset}, "?"},
        ReadCase{"empty file", "", false, {kUnset, kUnset, kUnset}, "?"},
        ReadCase{"UTF-8 byte-order mark",
                 "\xEF\xBB\xBF"
                 R"({"name":"n","params":{"size":1,"ratio":2,"mix_pct":3}})",
                 true,
                 {1, 2, 3},
                 "n"},
        ReadCase{"junk after a number ends at the next comma",
                 R"({"params":{"size":1[,"x":"}"},"name":"A"})",
                 false,
                 {1, kUnset, kUnset},
                 "A"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return "case" + std::to_string(info.index); });

// The name reader and the full reader walk a file the same way, whatever keys are asked for.
TEST_F(PresetFiles, NameReaderAgreesWithFullReader)
{
    // Odd texts: stray brackets, braces inside strings, a name nested in params, a lone minus, a
    // missing colon, a byte-order mark. Both readers must give the same name; which name that is
    // goes unchecked.
    const char* const texts[] = {
        R"({"params":{"size":1[,"x":"}"},"name":"A"})",
        R"({"params":{"size":{"name":"in"},"ratio":[1,"}"]},"name":"B"})",
        R"({"params":{"size":"}","ratio":2},"name":"C"})",
        R"({"params":{"size":-,"name":"D"},"name":"E"})",
        R"({"params":{"size" 1},"name":"F"})",
        "\xEF\xBB\xBF{\"name\":\"G\"}",
    };
    const fs::path p = appData_ / "odd.json";
    // No text holds mix_pct, so the full read can't succeed. Its return value is ignored and just
    // the name it leaves behind is compared.
    const char* keys[3] = {"size", "ratio", "mix_pct"};
    for (const char* text : texts) {
        Put(p, text);
        std::string full = "?", only = "?";
        double values[3] = {};
        ReadPresetJson(p.u8string(), keys, 3, full, values);
        ReadPresetName(p.u8string(), only);
        EXPECT_EQ(full, only) << text;
    }
}

TEST_F(PresetFiles, ControlCharactersAreDroppedFromSavedNames)
{
    const double values[6] = {1, 2, 3, 4, 5, 1};
    const fs::path dir = folder("qelmar-maximizer");
    std::string path, again, name;
    // The explicit length keeps the NUL in the string. It has to be dropped before the device-name
    // check, or the cleaned name CON would miss its trailing underscore.
    ASSERT_TRUE(WritePresetJson("qelmar-maximizer", std::string("CON\0", 4), kMaxKeys, values, 6, &path));
    EXPECT_EQ(fs::u8path(path), dir / "CON_.json");
    ASSERT_TRUE(ReadPresetName(path, name));
    EXPECT_EQ(name, "CON");
    // The same name without the NUL is the same preset, not a second file.
    ASSERT_TRUE(WritePresetJson("qelmar-maximizer", "CON", kMaxKeys, values, 6, &again));
    EXPECT_EQ(again, path);

    // Tab, 0x01, line feed and 0x7F vanish without leaving an underscore in the file name or an
    // escape in the text.
    ASSERT_TRUE(WritePresetJson("qelmar-maximizer", "\tA\x01\nB\x7F", kMaxKeys, values, 6, &path));
    EXPECT_EQ(fs::u8path(path), dir / "AB.json");
    EXPECT_EQ(Slurp(fs::u8path(path)).find("\\u00"), std::string::npos);
    ASSERT_TRUE(ReadPresetName(path, name));
    EXPECT_EQ(name, "AB");
    // The bytes of the letters are above 0x7F and must survive, even where char is signed and they
    // are negative.
    EXPECT_EQ(CleanPresetName(kArabic + "\x1F"), kArabic);
}

TEST_F(PresetFiles, ReaderFailsOnMissingAndOversizedFiles)
{
    std::string name = "keep";
    double v[6] = {};
    EXPECT_FALSE(ReadPresetJson((appData_ / "none.json").u8string(), kMaxKeys, 6, name, v));
    // The six keys are present with valid values, so size is the one reason left to refuse this
    // file: the padding alone is kMaxPresetFileBytes long.
    const fs::path big = appData_ / "big.json";
    std::string text = R"({"name":"big","params":{"gain_db":1,"character_pct":1,"width_pct":1,)"
                       R"("ceiling_db":1,"release_ms":1,"true_peak":1},"pad":")";
    text += std::string(kMaxPresetFileBytes, 'x') + "\"}";
    Put(big, text);
    EXPECT_FALSE(ReadPresetJson(big.u8string(), kMaxKeys, 6, name, v));
    // The name stands at the start of the big file, yet "keep" survives, so an oversized file is
    // refused before its name is handed out.
    EXPECT_EQ(name, "keep");
}

TEST_F(PresetFiles, ListingUsesStoredNamesAndFallsBackToFileNames)
{
    const double values[6] = {1, 2, 3, 4, 5, 1};
    ASSERT_TRUE(WritePresetJson("qelmar-maximizer", kArabic, kMaxKeys, values, 6));
    const fs::path dir = folder("qelmar-maximizer");
    Put(dir / "x.json", "not json at all");
    Put(dir / ".json", "{}");
    Put(dir / "UP.JSON", R"({"name": "", "params": {}})");  // empty name: file name instead
    Put(dir / "b.json", R"({"name": "Bright", "params": {}})");
    // Skipped for its extension, and folder.json because it is a directory. The extension check
    // ignores case, since UP.JSON is listed.
    Put(dir / "notes.txt", R"({"name": "no"})");
    fs::create_directories(dir / "folder.json");

    const std::vector<PresetFile> files = ListUserPresets("qelmar-maximizer");
    // Sorted by file name in byte order, not by the name shown: the files start with '.', 'U',
    // '_', 'b' and 'x', which puts the Arabic name before Bright. The unparsable x.json is listed
    // under its file name, and .json keeps its extension because nothing would be left without it.
    EXPECT_EQ(Names(files), (std::vector<std::string>{".json", "UP", kArabic, "Bright", "x"}));
    for (const PresetFile& f : files)
        EXPECT_TRUE(fs::is_regular_file(fs::u8path(f.path))) << f.path;
    EXPECT_EQ(fs::u8path(files[2].path), dir / "_D8_B5_D9_88_D8_AA.json");
}

TEST_F(PresetFiles, ListingOfAMissingFolderCreatesItAndIsEmpty)
{
    // Listing has a side effect: it makes the plug-in's folder.
    EXPECT_TRUE(ListUserPresets("qelmar-compressor").empty());
    EXPECT_TRUE(fs::is_directory(folder("qelmar-compressor")));
}

TEST_F(PresetFiles, SavingNeverReplacesAnotherPresetsFile)
{
    const double first[6] = {1, 1, 1, 1, 1, 1};
    const double second[6] = {2, 2, 2, 2, 2, 1};
    const double third[6] = {3, 3, 3, 3, 3, 1};
    const fs::path dir = folder("qelmar-maximizer");
    std::string p1, p2, p3;
    // Both names map to a_b.json. The file there stores "a b", so the second preset moves on to
    // a_b_2.json instead of overwriting it.
    ASSERT_TRUE(WritePresetJson("qelmar-maximizer", "a b", kMaxKeys, first, 6, &p1));
    ASSERT_TRUE(WritePresetJson("qelmar-maximizer", "a_b", kMaxKeys, second, 6, &p2));
    EXPECT_EQ(fs::u8path(p1), dir / "a_b.json");
    EXPECT_EQ(fs::u8path(p2), dir / "a_b_2.json");

    // Same name again: its own file is replaced.
    ASSERT_TRUE(WritePresetJson("qelmar-maximizer", "a b", kMaxKeys, third, 6, &p3));
    EXPECT_EQ(p3, p1);
    std::string name;
    double v[6] = {};
    ASSERT_TRUE(ReadPresetJson(p1, kMaxKeys, 6, name, v));
    EXPECT_EQ(name, "a b");
    EXPECT_EQ(v[0], 3);
    ASSERT_TRUE(ReadPresetJson(p2, kMaxKeys, 6, name, v));
    EXPECT_EQ(name, "a_b");
    EXPECT_EQ(v[0], 2);

    // A file there that is not a readable preset is kept as well.
    Put(dir / "odd.json", "garbage");
    // With no readable name in odd.json, nothing ties it to this preset, so the new one goes to
    // odd_2.json. The garbage file still counts as one of the four listed below.
    ASSERT_TRUE(WritePresetJson("qelmar-maximizer", "odd", kMaxKeys, first, 6, &p3));
    EXPECT_EQ(fs::u8path(p3), dir / "odd_2.json");
    EXPECT_EQ(Slurp(dir / "odd.json"), "garbage");
    EXPECT_EQ(ListUserPresets("qelmar-maximizer").size(), 4u);
}

#ifndef _WIN32
// A full disk, as the file-size limit makes it: the write fails in fwrite (a text past the stdio
// buffer) or only in fclose (a short one); either is reported and leaves no file behind.
TEST_F(PresetFiles, AFailedWriteIsReportedAndLeavesNoFile)
{
    // A thousand lines such as "key_0": 1.5, come to about 19,900 bytes.
    std::vector<std::string> longKeys;
    for (int i = 0; i < 1000; ++i)
        longKeys.push_back("key_" + std::to_string(i));
    // Pointers are taken once longKeys has stopped growing. Growth can move the strings, and
    // c_str() pointers taken earlier could dangle.
    std::vector<const char*> keyPtrs;
    for (const std::string& k : longKeys)
        keyPtrs.push_back(k.c_str());
    const std::vector<double> values(longKeys.size(), 1.5);
    struct Case {
        const char* what;
        const char* const* keys;
        int32_t count;
    };
    const Case cases[] = {{"in fclose", kMaxKeys, 6}, {"in fwrite", keyPtrs.data(), static_cast<int32_t>(keyPtrs.size())}};
    const fs::path dir = folder("qelmar-maximizer");
    ASSERT_FALSE(PresetDirectory("qelmar-maximizer").empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct rlimit saved {};
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Going past the limit raises SIGXFSZ, which by default ends the process. With it ignored,
        // the write returns an error that WritePresetJson can see.
        void (*savedHandler)(int) = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        // Lowers just the soft limit, which an unprivileged process may raise again up to the hard
        // one. Even the six-key text is longer than 64 bytes, so both cases hit it.
        small.rlim_cur = 64;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::string path = "unset";
        const bool ok = WritePresetJson("qelmar-maximizer", "full disk", c.keys, values.data(), c.count, &path);
        // The limit also covers test output sent to a file, so it goes back before the checks can
        // print.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
        EXPECT_FALSE(ok);
        EXPECT_EQ(path, "unset");
        EXPECT_FALSE(fs::exists(dir / "full_disk.json"));
        // Catches a leftover under another .json name, which the check on full_disk.json would
        // miss.
        EXPECT_TRUE(ListUserPresets("qelmar-maximizer").empty());
    }
}
#endif

// Preset folders under a user folder outside any ANSI code page.
class ArabicAppData : public TempAppData {
protected:
    std::string appDataLeaf() const override { return "\xD9\x85\xD8\xB3\xD8\xAA\xD8\xAE\xD8\xAF\xD9\x85/AppData"; }
};

TEST_F(ArabicAppData, EveryFileFunctionWorks)
{
    const double values[6] = {1.5, 10, 100, -1.5, 150, 1};
    std::string path;
    ASSERT_TRUE(WritePresetJson("qelmar-maximizer", kArabic, kMaxKeys, values, 6, &path));
    EXPECT_TRUE(fs::is_regular_file(folder("qelmar-maximizer") / "_D8_B5_D9_88_D8_AA.json"));

    const std::vector<PresetFile> files = ListUserPresets("qelmar-maximizer");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].name, kArabic);
    // The listing's path must match the writer's text for text, so either can be used to read or
    // delete the preset.
    EXPECT_EQ(files[0].path, path);

    std::string name;
    double back[6] = {};
    ASSERT_TRUE(ReadPresetJson(files[0].path, kMaxKeys, 6, name, back));
    EXPECT_EQ(name, kArabic);
    EXPECT_DOUBLE_EQ(back[3], -1.5);

    EXPECT_TRUE(presetfs::Remove(files[0].path));
    EXPECT_FALSE(presetfs::Exists(files[0].path));
    EXPECT_TRUE(ListUserPresets("qelmar-maximizer").empty());
}

// A user folder long enough that the longest preset names pass MAX_PATH (260) on Windows.
class LongAppData : public TempAppData {
protected:
    // Each part stays below the usual 255-character limit for one name. With the slash they take
    // 151 characters, and a 185-character file name brings that to 336.
    std::string appDataLeaf() const override { return std::string(90, 'u') + "/" + std::string(60, 'd'); }
};

TEST_F(LongAppData, LongestNamesSaveListReadAndDelete)
{
    std::string longest;  // 30 Arabic letters: 60 bytes, a 185-character file name
    for (int i = 0; i < 10; ++i)
        longest += kArabic;
    ASSERT_EQ(longest.size(), kPresetNameMaxBytes);
    const double values[6] = {1.5, 10, 100, -1.5, 150, 1};
    std::string path, second;
    ASSERT_TRUE(WritePresetJson("qelmar-compressor", longest, kMaxKeys, values, 6, &path));
    EXPECT_GT(path.size(), 260u);
    // To replace its own file, the writer has to read the stored name back through the long path;
    // if that failed, the result would be a _2 file.
    ASSERT_TRUE(WritePresetJson("qelmar-compressor", longest, kMaxKeys, values, 6, &second));
    EXPECT_EQ(second, path);

    // Two names of one file name: the second gets the "_2" suffix, longer still.
    std::string underscore, blank;
    // These names have 61 bytes, one over kPresetNameMaxBytes, and are stored whole:
    // WritePresetJson does not apply that limit itself.
    ASSERT_TRUE(WritePresetJson("qelmar-compressor", longest + "_", kMaxKeys, values, 6, &underscore));
    ASSERT_TRUE(WritePresetJson("qelmar-compressor", longest + " ", kMaxKeys, values, 6, &blank));
    // Cuts the 5 characters of .json, so a path ending in _AA_.json becomes one ending in
    // _AA__2.json.
    EXPECT_EQ(blank, underscore.substr(0, underscore.size() - 5) + "_2.json");

    const std::vector<PresetFile> files = ListUserPresets("qelmar-compressor");
    ASSERT_EQ(files.size(), 3u);
    std::string name;
    double back[6] = {};
    ASSERT_TRUE(ReadPresetJson(blank, kMaxKeys, 6, name, back));
    EXPECT_EQ(name, longest + " ");
    ASSERT_TRUE(ReadPresetJson(path, kMaxKeys, 6, name, back));
    EXPECT_EQ(name, longest);
    EXPECT_DOUBLE_EQ(back[3], -1.5);
    for (const PresetFile& f : files) {
        EXPECT_TRUE(presetfs::Exists(f.path));
        EXPECT_TRUE(presetfs::Remove(f.path)) << f.path;
        EXPECT_FALSE(presetfs::Exists(f.path));
    }
}

#ifdef _WIN32
// Wine opens long paths either way; Windows refuses them past MAX_PATH unless they are handed
// over in the extended-length form.
TEST(PresetSystemPath, EveryPathIsHandedOverInTheExtendedForm)
{
    const std::string u(150, 'u'), d(150, 'd');
    const std::wstring wu(150, L'u'), wd(150, L'd');
    // The extended form turns off Windows' own path clean-up, so slashes must already be
    // backslashes and ".." must already be resolved. A network path gets the UNC form of the
    // prefix, and a path that has the prefix stays as it is.
    EXPECT_EQ(presetfs::SystemPath("C:\\" + u + "/" + d + "\\x.json"), L"\\\\?\\C:\\" + wu + L"\\" + wd + L"\\x.json");
    EXPECT_EQ(presetfs::SystemPath("C:\\a\\..\\" + kArabic), L"\\\\?\\C:\\\u0635\u0648\u062a");
    EXPECT_EQ(presetfs::SystemPath("\\\\server\\share\\p.json"), L"\\\\?\\UNC\\server\\share\\p.json");
    EXPECT_EQ(presetfs::SystemPath("\\\\?\\C:\\kept"), L"\\\\?\\C:\\kept");
    // The prefix needs an absolute path, so the current directory is put in front. That part
    // varies, so the checks cover the 4-character prefix and the 14 characters of \Qelmar\p.json.
    const std::wstring relative = presetfs::SystemPath(".\\Qelmar\\p.json");
    EXPECT_EQ(relative.compare(0, 4, L"\\\\?\\"), 0);
    EXPECT_EQ(relative.substr(relative.size() - 14), L"\\Qelmar\\p.json");
}
#endif

}  // namespace
}  // namespace qelmar
