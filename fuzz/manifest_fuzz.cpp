// The update manifest: field finders, Base64, version comparison and the validator.
// The first byte picks the input: even, the whole manifest text; odd, the signed payload
// (wrapped and Base64-encoded here, its signature taken as good) so the entry checks are reached.
#include "fuzz/fuzz_check.h"
#include "update/tests/manifest_builder.h"
#include "update/update_core.h"

#include <string>
#include <vector>

using namespace qelmar;

namespace {

// Says yes to every signature, so validation can go on to what the payload holds. CheckVerdict
// uses it for both kinds of input.
class AnySignature : public SignatureVerifier {
public:
    bool Verify(const std::vector<uint8_t>&, const std::vector<uint8_t>&) const override { return true; }
};

void CheckVersions(const std::string& text)
{
    const size_t cut = text.find('\n');
    const std::string a = text.substr(0, cut);
    // Without a newline the whole text is the first version and the second is empty.
    const std::string b = cut == std::string::npos ? std::string() : text.substr(cut + 1);
    const int ab = CompareVersions(a, b);
    FUZZ_CHECK(ab >= -1 && ab <= 1);
    // Swapping the arguments must flip the sign, so a result of 1 has to come back as -1, and 0
    // has to stay 0.
    FUZZ_CHECK(CompareVersions(b, a) == -ab);
    FUZZ_CHECK(CompareVersions(a, a) == 0);
}

void CheckBase64(const std::string& text)
{
    std::vector<uint8_t> bytes;
    if (!DecodeBase64(text, bytes))
        return;
    // Four characters carry three bytes; the extra 1 allows for the division rounding down.
    FUZZ_CHECK(bytes.size() <= text.size() * 3 / 4 + 1);
    std::vector<uint8_t> again;
    // The decoded bytes are compared after a second trip, not the text.
    FUZZ_CHECK(DecodeBase64(test::EncodeBase64(bytes), again) && again == bytes);
}

void CheckVerdict(const std::string& manifest, bool allowHttp)
{
    static const AnySignature verifier;
    const ManifestVerdict v = ValidateManifest(manifest, "qelmar-eq", "1.1.2", verifier, allowHttp);
    // A reason is required for an accepted manifest as well as a refused one.
    FUZZ_CHECK(!v.reason.empty());
    if (v.refused != 0)
        return;
    FUZZ_CHECK(v.id == "qelmar-eq");
    FUZZ_CHECK(!v.name.empty() && !v.version.empty() && !v.entry.empty());
    FUZZ_CHECK(allowHttp || IsHttpsUrl(v.file));
    FUZZ_CHECK(IsSha256Hex(v.sha256) && IsSha256Hex(v.entrySha256));
    // Strictly greater: a manifest offering 1.1.2 itself must not be accepted.
    FUZZ_CHECK(CompareVersions(v.version, "1.1.2") > 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    // Bit 1 allows plain HTTP and bit 0 picks the kind of input, so a first byte of 3 means a
    // payload with HTTP allowed and 2 a whole manifest with HTTP allowed.
    const bool allowHttp = (data[0] & 2) != 0;
    if (data[0] & 1) {
        const std::string sig = test::EncodeBase64(std::vector<uint8_t>(kManifestSignatureBytes, 0x5A));
        CheckVerdict(test::ManifestJson("2", "RS256", test::EncodeBase64(test::Bytes(text)), sig), allowHttp);
        for (const std::string& obj : JsonFindObjects(text, "plugins"))
            FUZZ_CHECK(!obj.empty() && obj.size() <= text.size());
    } else {
        CheckVerdict(text, allowHttp);
        CheckBase64(text);
    }
    CheckVersions(text);
    // The result is dropped; the call only has to get through any text.
    JsonFindInt(text, "schema", -1);
    const std::string id = JsonFindString(text, "id");
    FUZZ_CHECK(id.size() <= 4 * text.size());
    return 0;
}
