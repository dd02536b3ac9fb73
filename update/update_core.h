// Platform-neutral half of the update check: manifest reading and validation, version
// comparison, the course of one check, log lines and path rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelmar {

// 2048-bit RSA public key: big-endian modulus and 3-byte big-endian public exponent.
struct RsaPublicKey {
    uint8_t exponent[3];
    uint8_t modulus[256];
};

// The manifest-signing key compiled into every module (build setting QELMAR_UPDATE_PUBKEY).
const RsaPublicKey& BuiltinManifestKey();

// Checks an RSASSA-PKCS1-v1_5 / SHA-256 signature over the payload bytes.
class SignatureVerifier {
public:
    virtual ~SignatureVerifier() = default;
    virtual bool Verify(const std::vector<uint8_t>& payload, const std::vector<uint8_t>& signature) const = 0;
};

constexpr size_t kManifestSignatureBytes = 256;

// Standard alphabet; tab, LF, CR, space and '=' are skipped anywhere. False on any other
// byte outside the alphabet. Left-over bits at the end are dropped.
bool DecodeBase64(const std::string& text, std::vector<uint8_t>& out);

// Minimal field readers: the first occurrence of "key" anywhere in the text wins.
// JsonFindInt saturates at INT32_MAX. JsonFindString decodes \uXXXX (surrogate pairs included,
// a lone surrogate as U+FFFD) to UTF-8 and \t \n \r \b \f; after any other backslash the next
// character is taken as it stands.
int32_t JsonFindInt(const std::string& text, const std::string& key, int32_t fallback);
std::string JsonFindString(const std::string& text, const std::string& key);
std::vector<std::string> JsonFindObjects(const std::string& text, const std::string& key);

bool IsHttpsUrl(const std::string& text);
bool IsSha256Hex(const std::string& text);
// -1, 0 or +1 comparing runs of digits; 1.10 > 1.9, 1.2 == 1.2.0 == 1.2a.
int CompareVersions(const std::string& a, const std::string& b);

struct ManifestVerdict {
    int32_t refused = 1;
    std::string reason;
    std::string id;
    std::string name;
    std::string version;
    std::string file;
    std::string sha256;
    std::string entry;
    std::string entrySha256;
};

// allowHttp: the QELMAR_TEST_ALLOW_HTTP allowance (see AllowHttpValue).
ManifestVerdict ValidateManifest(const std::string& text, const std::string& id, const std::string& compiledVersion,
                                 const SignatureVerifier& verifier, bool allowHttp);

// True exactly for the value "1".
bool AllowHttpValue(const char* value);

// One check, with its I/O handed in. urlUtf8 is logged without user-info.
struct UpdateCheckIo {
    std::function<void(const std::string& message)> log;
    std::function<bool(std::vector<uint8_t>& body)> fetch;
    std::function<ManifestVerdict(const std::string& text)> validate;
};
void RunUpdateCheckCourse(const std::string& id, const std::string& name, const std::string& version,
                          const std::string& urlUtf8, const UpdateCheckIo& io);

// "[YYYY-MM-DD hh:mm:ss] message\r\n"; control characters in the message become blanks.
std::string FormatUpdateLogLine(int year, int month, int day, int hour, int minute, int second,
                                const std::string& message);

// Drops a "user:password@" part from the URL's authority.
std::string StripUrlCredentials(const std::string& url);

// Path rules on UTF-16 (wide) text.
std::wstring JoinPath(const std::wstring& folder, const std::wstring& file);
// Either value empty means unset or out of range.
std::wstring ChooseUpdateDirectory(const std::wstring& updateDirVar, const std::wstring& localAppData);
// The folders CreateDirectoryChain creates, in order: every prefix ending in '\' or '/'
// of at least 4 characters, then the whole path.
std::vector<std::wstring> DirectoryChainSteps(const std::wstring& path);

constexpr const char* kUpdateManifestPath = "/qelmar/plugins.json";
constexpr const char* kUpdateUserAgent = "QelmarUpdate/1.0";
constexpr size_t kMaxEnvChars = 1023;

}  // namespace qelmar
