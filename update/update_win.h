// Windows half of the update check: fetch, CNG crypto, log file, thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "update/update_check.h"
#include "update/update_core.h"
#include "update/wide_utf8.h"

namespace qelmar {

// Bounds on one fetch: WinHTTP time-outs, a whole-body deadline and a body cap.
struct HttpLimits {
    int resolveMs = 10000;
    int connectMs = 10000;
    int sendMs = 10000;
    int receiveMs = 15000;
    unsigned totalMs = 60000;
    size_t maxBody = 1024 * 1024;
};

// One GET; true only for a final status of 200 with the whole body. Failures with a named
// cause are written to the update log ("http: ...").
bool HttpGet(const std::wstring& url, std::vector<uint8_t>& body);
bool HttpGet(const std::wstring& url, std::vector<uint8_t>& body, const HttpLimits& limits);

bool Sha256Digest(const uint8_t* data, size_t length, std::vector<uint8_t>& out);
// RSASSA-PKCS1-v1_5 with SHA-256 through CNG; the signature must be 256 bytes.
bool VerifyRsaSha256Signature(const RsaPublicKey& key, const std::vector<uint8_t>& payload,
                              const std::vector<uint8_t>& signature);
// The same with the trusted manifest-signing key.
bool VerifyManifestSignature(const std::vector<uint8_t>& payload, const std::vector<uint8_t>& signature);
const RsaPublicKey& TrustedManifestKey();

class CngSignatureVerifier : public SignatureVerifier {
public:
    explicit CngSignatureVerifier(const RsaPublicKey& key) : key_(key) {}
    bool Verify(const std::vector<uint8_t>& payload, const std::vector<uint8_t>& signature) const override
    {
        return VerifyRsaSha256Signature(key_, payload, signature);
    }

private:
    const RsaPublicKey& key_;
};

// Trusted key, QELMAR_TEST_ALLOW_HTTP from the environment.
ManifestVerdict ValidateManifest(const std::string& text, const std::string& id, const std::string& compiledVersion);

void RunUpdateCheck(const std::string& id, const std::string& name, const std::string& version,
                    const std::wstring& target);
void WriteUpdateLog(const std::string& message);
std::wstring UpdateDirectory();
void CreateDirectoryChain(const std::wstring& path);
// QELMAR_UPDATE_MANIFEST when 1 to 1023 characters, else the built-in URL.
std::wstring ManifestUrl();
// An environment value of 1 to 1023 characters, else "".
std::wstring ReadEnvironment(const wchar_t* name);

}  // namespace qelmar
