// Writes the seed inputs of every fuzz target under OUT/<target>/: streams from the writers and
// the texts the tests use.
#include "compressor/comp_state.h"
#include "eq/eq_state.h"
#include "update/tests/manifest_builder.h"
#include "maximizer/max_state.h"
#include "reverb/rev_params.h"
#include "reverb/rev_state.h"
#include "reverb/view/rev_view_model.h"
#include "update/update_core.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace qelmar;
using namespace qelmar::eq;
using namespace qelmar::reverb;
using namespace qelmar::compressor;
using namespace qelmar::maximizer;

namespace fs = std::filesystem;

namespace {

// Set by main before the first Seed call, because every seed path is built from it.
fs::path g_out;

void Seed(const std::string& target, const std::string& bytes)
{
    // One counter serves all the targets, so numbers do not restart in each folder: eq_state gets
    // seed1 to seed3 and comp_state goes on with seed4. The call order is fixed, so a second run
    // into the same folder overwrites the same names.
    static int n = 0;
    const fs::path dir = g_out / target;
    fs::create_directories(dir);
    std::ofstream(dir / ("seed" + std::to_string(++n)), std::ios::binary) << bytes;
}

std::string Str(const uint8_t* p, size_t n)
{
    return std::string(reinterpret_cast<const char*>(p), n);
}

void StateSeeds()
{
    double eq[256];
    // Cycles through 0, 1/6, 2/6 up to 1, which keeps all the values within the unit range.
    for (int i = 0; i < 256; ++i)
        eq[i] = (i % 7) / 6.0;
    // One buffer is reused for every stream below, so each one must be passed to Seed before the
    // next writer overwrites it.
    uint8_t bytes[kRevStateMaxSize];
    const size_t eqSize = EqWriteState(eq, bytes, sizeof bytes);
    Seed("eq_state", Str(bytes, eqSize));
    // Eight bytes less cuts off exactly the last value, which gives a stream that is one value
    // short.
    Seed("eq_state", Str(bytes, eqSize - 8));
    // Overwrites only the version at the front and keeps the values behind it. The seed is then 4
    // + 8 * 42 = 340 bytes long.
    WriteInt32Le(bytes, 1);
    Seed("eq_state", Str(bytes, 4 + 8 * 42));

    double comp[kCompWritableCount];
    for (int i = 0; i < kCompWritableCount; ++i)
        comp[i] = i / 10.0;
    CompWriteState(comp, bytes);
    Seed("comp_state", Str(bytes, kCompStateSize));
    // Stops after five values, at 44 bytes, to give the prefix read a stream that ends on a value
    // boundary.
    Seed("comp_state", Str(bytes, 4 + 8 * 5));

    double max[kMaxWritableCount];
    for (int i = 0; i < kMaxWritableCount; ++i)
        max[i] = i / 6.0;
    MaxWriteState(max, bytes);
    Seed("max_state", Str(bytes, kMaxStateSize));
    Seed("max_state", Str(bytes, 4 + 8 * 3));

    double rev[kRevParamCount];
    RevDefaultNormalizedValues(rev);
    RevMidiMap map;
    // The count is set by hand and has to match the number of entries filled in below.
    map.midiMapCount = 2;
    map.midiCcs[0] = 1;
    map.midiTargets[0] = 3;
    map.midiCcs[1] = 74;
    map.midiTargets[1] = 12;
    Seed("rev_state", Str(bytes, RevWriteState(rev, map, bytes, sizeof bytes)));
    RevWriteStateV1(rev, bytes);
    Seed("rev_state", Str(bytes, kRevStateV1Size));

    std::vector<double> values(rev, rev + kRevParamCount);
    char* text = nullptr;
    size_t length = 0;
    // open_memstream sets text and length when the stream is flushed or closed, so they are read
    // only after fclose. The buffer then belongs to the caller, hence the free.
    std::FILE* f = open_memstream(&text, &length);
    WriteRevUserDefault(f, values);
    std::fclose(f);
    Seed("rev_user_default", std::string(text, length));
    std::free(text);
    // Written by hand to bring in a nan, a large and a negative first number, and an exponent.
    Seed("rev_user_default", "5 0.25\n1 nan\n300 1\n-1 0.5\n2 7e0\n");

    // kind, a, b, c: learn on, a target, a controller, play it
    const uint8_t midi[] = {1, 94, 0xFC, 0, 3, 0x0C, 0, 0, 2, 65, 40, 0, 1, 94, 0, 0, 2, 65, 100, 0, 0, 10, 70, 1};
    // Six records of four bytes. In the target, byte 65 becomes controller 65 - 64 = 1, and the
    // pair 0xFC, 0 becomes 252 * 256 / 65024, about 0.99.
    Seed("rev_midi", Str(midi, sizeof midi));
}

void TextSeeds()
{
    const std::string arabic = "\xD8\xB5\xD9\x88\xD8\xAA";
    const std::string files[] = {
        R"({"name":"n","params":{"gain_db":1,"character_pct":2,"width_pct":3,"ceiling_db":-1,"release_ms":100,"true_peak":1}})",
        "\xEF\xBB\xBF{\"name\":\"" + arabic + "\",\"params\":{\"gain_db\":1e1}}",
        R"({"params":{"gain_db":1[,"x":"}"},"name":"A"})",
        R"({"name":"a\"b\\c\u0635\ud83d\ude00\/","params":{"gain_db":1}})",
        "{ \"params\" : { \"true_peak\" : 3e1 , \"extra\" : {\"gain_db\": 99, \"l\": [1, {\"width_pct\": 5}]}}}",
    };
    // The preset target reads its first byte as a switch: 0 is even, so the rest becomes a file's
    // contents. The names further down get 1 and go to the writer.
    for (const std::string& f : files)
        Seed("preset", std::string(1, '\0') + f);
    // The explicit length of 4 keeps the zero byte after CON, which a plain literal would lose.
    const std::string names[] = {"My Preset 1",      arabic,          "CON",   std::string("CON\0", 4),
                                 "{\"name\":\"x\"}", "say \"hi\" \\", "\t\x7F"};
    for (const std::string& n : names)
        Seed("preset", std::string(1, '\1') + n);

    // These mix whole characters with a lone lead byte at the end (0xC3) and control bytes; the
    // length of 7 carries the last text past its embedded zero.
    for (const std::string& t : {arabic, std::string("\xD9\x84\xD8\xA7 la \xD9\x84\xD8\xA3"),
                                 std::string("\xF0\x9F\x98\x80\xC3"), std::string("A\0\x01\x7F\xE2\x82\xAC", 7)})
        Seed("text", t);

    // Covers trailing text, a leading space, values below and above the range of a double, and a
    // doubled sign.
    for (const char* t : {"1.25", " -3e-2x", "0x10", "1e-400", "inf", "-nan", "+.5", "1e999", "--1"})
        Seed("parse_double", t);

    test::EntryFields e;
    const std::string payload = test::PayloadJson({test::EntryJson(e)});
    const std::string sig = test::EncodeBase64(std::vector<uint8_t>(kManifestSignatureBytes, 1));
    Seed("manifest",
         std::string(1, '\0') + test::ManifestJson("2", "RS256", test::EncodeBase64(test::Bytes(payload)), sig));
    // With an odd first byte the target wraps and encodes the payload itself, so it goes in bare
    // here, unlike the full manifest above.
    Seed("manifest", std::string(1, '\1') + payload);
    Seed("manifest", std::string(1, '\1') + "{\"plugins\": [{\"id\": \"\\u0071elmar-eq\", \"version\": \"1.10\"}]}");
    // The target splits this at the newline and compares the halves, a pair that text order and
    // number order rank differently.
    Seed("manifest", std::string(1, '\0') + "1.10.0\n1.9.9");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUT\n", argv[0]);
        return 2;
    }
    g_out = argv[1];
    StateSeeds();
    TextSeeds();
    return 0;
}
