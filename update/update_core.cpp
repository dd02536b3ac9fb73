/*
 * Decides whether a signed manifest offers a newer plug-in version and words the log of one check,
 * without calling the operating system. RunUpdateCheckCourse fetches the manifest text through
 * callbacks and passes it on for validation. ValidateManifest reads the outer JSON, decodes
 * payload and signature, and looks inside the payload only once the verifier has accepted it. The
 * JSON readers are plain text searches that build no tree, so objects are cut out first and then
 * searched on their own. Versions, URLs, log lines and paths are handled as pure string work with
 * no shared mutable state.
 */
#include "update/update_core.h"

#include <array>
#include <climits>
#include <cstdio>

namespace qelmar {
namespace {

// Real values run from 0 to 63, so this marker cannot clash with one.
constexpr uint8_t kNoValue = 0xFF;

constexpr std::array<uint8_t, 256> MakeBase64Table()
{
    std::array<uint8_t, 256> t{};
    for (auto& v : t)
        v = kNoValue;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = static_cast<uint8_t>(i);
    return t;
}

// Built at compile time: no first-use flag shared between threads.
constexpr std::array<uint8_t, 256> kBase64Table = MakeBase64Table();

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Position just after the first "key" (with its quotes), or npos.
size_t FindQuotedKey(const std::string& text, const std::string& key)
{
    // The quotes keep a key from matching inside a longer one, so "sha" does not find "sha256".
    const std::string quoted = "\"" + key + "\"";
    size_t p = text.find(quoted);
    return p == std::string::npos ? p : p + quoted.size();
}

// Reads a run of digits at pos, saturating at INT32_MAX; advances pos.
int32_t ReadDigits(const std::string& s, size_t& pos)
{
    int64_t v = 0;
    while (pos < s.size() && IsDigit(s[pos])) {
        v = v * 10 + (s[pos] - '0');
        // Clamping at each digit keeps the next multiplication far inside 64 bits, however long
        // the run is. The remaining digits are still consumed, so pos ends behind the whole
        // number.
        if (v > INT32_MAX)
            v = INT32_MAX;
        ++pos;
    }
    return static_cast<int32_t>(v);
}

// Four hexadecimal digits at pos.
bool ReadHex4(const std::string& s, size_t pos, uint32_t& out)
{
    // out is written only after all four digits have proved valid.
    if (pos + 4 > s.size())
        return false;
    uint32_t v = 0;
    for (size_t i = pos; i < pos + 4; ++i) {
        const char c = s[i];
        uint32_t d;
        if (IsDigit(c))
            d = static_cast<uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f')
            d = static_cast<uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            d = static_cast<uint32_t>(c - 'A' + 10);
        else
            return false;
        v = v * 16 + d;
    }
    out = v;
    return true;
}

void AppendUtf8(std::string& out, uint32_t cp)
{
    // Expects a code point up to 0x10FFFF that is not a surrogate, which JsonFindString ensures
    // beforehand. U+00E9, for example, takes the second branch and becomes C3 A9.
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace

bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out)
{
    out.clear();
    uint32_t acc = 0;
    int bits = 0;
    for (char ch : text) {
        if (IsBlank(ch) || ch == '=')
            continue;
        // A plain char may be negative, so without the cast a byte from 0x80 up could index before
        // the table. On a false return out may already hold the bytes decoded so far.
        uint8_t v = kBase64Table[static_cast<unsigned char>(ch)];
        if (v == kNoValue)
            return false;
        // At most 6 bits are left over from the previous round, so the mask only discards bits
        // already written out. "TWFu" leaves 4, 2 and then 0 bits behind and yields the three
        // bytes of "Man".
        acc = ((acc << 6) | v) & 0xFFFFFFu;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<uint8_t>((acc >> bits) & 0xFF));
        }
    }
    return true;
}

int32_t JsonFindInt(const std::string& text, const std::string& key, int32_t fallback)
{
    size_t p = FindQuotedKey(text, key);
    if (p == std::string::npos)
        return fallback;
    p = text.find(':', p);
    if (p == std::string::npos)
        return fallback;
    ++p;
    while (p < text.size() && IsBlank(text[p]))
        ++p;
    // An opening quote is stepped over, so 2 and "2" read alike. A minus sign is not a digit and
    // leads to the fallback.
    if (p < text.size() && text[p] == '"')
        ++p;
    if (p >= text.size() || !IsDigit(text[p]))
        return fallback;
    return ReadDigits(text, p);
}

std::string JsonFindString(const std::string& text, const std::string& key)
{
    size_t p = FindQuotedKey(text, key);
    if (p == std::string::npos)
        return std::string();
    p = text.find(':', p);
    if (p == std::string::npos)
        return std::string();
    while (p < text.size() && (text[p] == ':' || IsBlank(text[p])))
        ++p;
    // A number, null or an object in this place gives the same empty result as a missing key, so
    // callers cannot tell these cases apart.
    if (p >= text.size() || text[p] != '"')
        return std::string();
    std::string value;
    for (++p; p < text.size(); ++p) {
        char c = text[p];
        if (c == '"')
            return value;
        if (c == '\\') {
            if (++p >= text.size())
                break;
            c = text[p];
            switch (c) {
            case 't':
                c = '\t';
                break;
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case 'u': {
                uint32_t unit = 0;
                if (!ReadHex4(text, p + 1, unit))
                    break;  // not an escape: the letter u, as any other character after a backslash
                // Moves from the u to the last of its four digits. The loop's own increment then
                // steps past it.
                p += 4;
                uint32_t cp = unit;
                if (unit >= 0xD800 && unit <= 0xDBFF) {
                    uint32_t low = 0;
                    if (p + 2 < text.size() && text[p + 1] == '\\' && text[p + 2] == 'u' &&
                        ReadHex4(text, p + 3, low) && low >= 0xDC00 && low <= 0xDFFF) {
                        // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                        // 0x1F600. The extra 6 skip the second escape's backslash, u and digits.
                        cp = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                        p += 6;
                    } else {
                        // p stays where it is, so whatever follows the lone half is read in its
                        // own right.
                        cp = 0xFFFD;
                    }
                } else if (unit >= 0xDC00 && unit <= 0xDFFF) {
                    cp = 0xFFFD;
                }
                AppendUtf8(value, cp);
                // Continues the outer loop, because the character has already been appended and
                // must not reach the push_back below.
                continue;
            }
            default:
                break;
            }
        }
        value.push_back(c);
    }
    // The text ended before the closing quote, so the partial value is discarded.
    return std::string();
}

std::vector<std::string> JsonFindObjects(const std::string& text, const std::string& key)
{
    std::vector<std::string> objects;
    size_t p = FindQuotedKey(text, key);
    if (p == std::string::npos)
        return objects;
    p = text.find('[', p);
    if (p == std::string::npos)
        return objects;
    long depth = 0;
    size_t start = 0;
    for (++p; p < text.size(); ++p) {
        char c = text[p];
        if (c == '{') {
            if (depth == 0)
                start = p;
            ++depth;
        } else if (c == '}') {
            // Only the brace that closes an outermost object stores it, with nested objects kept
            // inside its text. The list [{"a":{}},{}] therefore gives two entries, {"a":{}} and
            // {}.
            if (depth == 1) {
                objects.push_back(text.substr(start, p - start + 1));
                depth = 0;
            } else {
                --depth;
            }
        } else if (c == ']' && depth == 0) {
            // A bracket inside an object, such as the end of its "files" list, is met at a depth
            // above 0 and does not stop the scan.
            break;
        }
    }
    return objects;
}

bool IsHttpsUrl(const std::string& text)
{
    // The comparison is case-sensitive, and a text shorter than the prefix never matches.
    return text.compare(0, 8, "https://") == 0;
}

bool IsSha256Hex(const std::string& text)
{
    if (text.size() != 64)
        return false;
    for (char c : text) {
        bool hex = IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

int CompareVersions(const std::string& a, const std::string& b)
{
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.size() && !IsDigit(a[i]))
            ++i;
        while (j < b.size() && !IsDigit(b[j]))
            ++j;
        // A side that has run out of digits reads as 0, so 1.2 equals 1.2.0 but is less than
        // 1.2.1.
        int32_t x = ReadDigits(a, i);
        int32_t y = ReadDigits(b, j);
        if (x != y)
            return x < y ? -1 : 1;
        // Both sides must be used up. For 1.2a against 1.2 the letter causes one more round, which
        // compares 0 with 0 and then ends.
        if (i >= a.size() && j >= b.size())
            return 0;
    }
}

bool AllowHttpValue(const char* value)
{
    return value && value[0] == '1' && value[1] == '\0';
}

ManifestVerdict ValidateManifest(const std::string& text, const std::string& id, const std::string& compiledVersion,
                                 const SignatureVerifier& verifier, bool allowHttp)
{
    // The verdict starts out as refused, so each early return below only has to give a reason.
    ManifestVerdict v;
    const int32_t schema = JsonFindInt(text, "schema", -1);
    const std::string alg = JsonFindString(text, "alg");
    const std::string payload64 = JsonFindString(text, "payload");
    const std::string sig64 = JsonFindString(text, "sig");
    // A missing schema was read as -1 and is refused here together with a wrong one.
    if (schema != 2) {
        v.reason = "bad-schema";
        return v;
    }
    if (alg != "RS256") {
        v.reason = "bad-alg";
        return v;
    }
    if (payload64.empty() || sig64.empty()) {
        v.reason = "unsigned";
        return v;
    }
    std::vector<uint8_t> payload, sig;
    if (!DecodeBase64(payload64, payload) || payload.empty()) {
        v.reason = "bad-payload-encoding";
        return v;
    }
    if (!DecodeBase64(sig64, sig) || sig.empty()) {
        v.reason = "bad-signature-encoding";
        return v;
    }
    // The length is tested first, so the verifier is only called with signatures of 256 bytes.
    if (sig.size() != kManifestSignatureBytes || !verifier.Verify(payload, sig)) {
        v.reason = "bad-signature";
        return v;
    }

    // From here on the fields come from the verified payload and no longer from the outer text.
    const std::string doc(payload.begin(), payload.end());
    std::string entry;
    bool found = false;
    for (const std::string& obj : JsonFindObjects(doc, "plugins")) {
        if (JsonFindString(obj, "id") == id) {
            entry = obj;
            found = true;
            break;
        }
    }
    if (!found) {
        v.reason = "plugin-not-in-manifest";
        return v;
    }
    v.id = JsonFindString(entry, "id");
    v.name = JsonFindString(entry, "name");
    v.version = JsonFindString(entry, "version");
    v.file = JsonFindString(entry, "file");
    v.sha256 = JsonFindString(entry, "sha256");
    v.entry = JsonFindString(entry, "entry");
    // Looks up the hash of the file that "entry" names. Without a matching path entrySha256 stays
    // empty and fails the hash check further down.
    for (const std::string& f : JsonFindObjects(entry, "files")) {
        if (JsonFindString(f, "path") == v.entry) {
            v.entrySha256 = JsonFindString(f, "sha256");
            break;
        }
    }
    if (v.name.empty() || v.version.empty() || v.entry.empty()) {
        v.reason = "entry-missing-fields";
        return v;
    }
    if (!IsHttpsUrl(v.file) && !allowHttp) {
        v.reason = "insecure-url";
        return v;
    }
    if (!IsSha256Hex(v.sha256)) {
        v.reason = "bad-sha256-field";
        return v;
    }
    if (!IsSha256Hex(v.entrySha256)) {
        v.reason = "missing-or-bad-file-sha";
        return v;
    }
    // An equal version stays refused as well. With 1.2 compiled in, 1.1 is a downgrade, 1.2.0 is
    // already current, and only something like 1.3 clears the flag.
    const int c = CompareVersions(v.version, compiledVersion);
    if (c < 0) {
        v.reason = "downgrade-refused";
    } else if (c == 0) {
        v.reason = "already-current";
    } else {
        v.refused = 0;
        v.reason = "ok";
    }
    return v;
}

void RunUpdateCheckCourse(const std::string& id, const std::string& name, const std::string& version,
                          const std::string& urlUtf8, const UpdateCheckIo& io)
{
    // All three callbacks must be set, since calling an empty std::function throws. This line
    // comes before the id test, so a refused check also leaves its start in the log.
    io.log("check: id=" + id + " app=" + name + " version=" + version + " manifest=" + StripUrlCredentials(urlUtf8));
    if (id.empty()) {
        io.log("check: no plugin id compiled in, refusing");
        return;
    }
    std::vector<uint8_t> body;
    // An empty body is treated like a failed fetch and never reaches validation.
    if (!io.fetch(body) || body.empty()) {
        io.log("check: manifest unreachable, staying offline");
        return;
    }
    const ManifestVerdict v = io.validate(std::string(body.begin(), body.end()));
    if (v.refused) {
        io.log("check: REFUSED (" + v.reason + ") - nothing downloaded, installed file untouched");
        return;
    }
    io.log("check: signature ok for " + v.id + " " + v.version);
    io.log("check: auto-install is locked (QELMAR_AUTO_INSTALL=0); stopping after verification");
}

std::string FormatUpdateLogLine(int year, int month, int day, int hour, int minute, int second,
                                const std::string& message)
{
    char stamp[40];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day, hour, minute, second);
    std::string line;
    line.reserve(message.size() + 32);
    line += '[';
    line += stamp;
    line += "] ";
    // Blanking control characters keeps one message on one line, because an embedded CR LF would
    // start a line without a stamp. The unsigned cast lets UTF-8 bytes from 0x80 up pass
    // unchanged.
    for (char c : message)
        line += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
    line += "\r\n";
    return line;
}

std::string StripUrlCredentials(const std::string& url)
{
    size_t start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    size_t end = url.find_first_of("/?#", start);
    if (end == std::string::npos)
        end = url.size();
    size_t at = url.rfind('@', end == 0 ? 0 : end - 1);
    if (at == std::string::npos || at < start || at >= end)
        return url;
    return url.substr(0, start) + url.substr(at + 1);
}

std::wstring JoinPath(const std::wstring& folder, const std::wstring& file)
{
    if (folder.empty())
        return file;
    const wchar_t last = folder.back();
    if (last == L'\\' || last == L'/')
        return folder + file;
    return folder + L"\\" + file;
}

std::wstring ChooseUpdateDirectory(const std::wstring& updateDirVar, const std::wstring& localAppData)
{
    // The override is taken as it stands, while the other two bases get the Qelmar subfolders
    // appended.
    if (!updateDirVar.empty())
        return updateDirVar;
    const std::wstring base = localAppData.empty() ? std::wstring(L"C:\\Users\\Public") : localAppData;
    return base + L"\\Qelmar\\updates";
}

std::vector<std::wstring> DirectoryChainSteps(const std::wstring& path)
{
    std::vector<std::wstring> steps;
    for (size_t i = 0; i < path.size(); ++i) {
        if ((path[i] == L'\\' || path[i] == L'/') && i + 1 >= 4)
            steps.push_back(path.substr(0, i + 1));
    }
    if (!path.empty())
        steps.push_back(path);
    return steps;
}

}  // namespace qelmar
