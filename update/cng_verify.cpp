#include <windows.h>

#include <bcrypt.h>

#include <algorithm>

#include "update/update_win.h"

namespace qelmar {
namespace {

constexpr NTSTATUS kStatusSuccess = 0;

}  // namespace

bool Sha256Digest(const uint8_t* data, size_t length, std::vector<uint8_t>& out)
{
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != kStatusSuccess)
        return false;
    DWORD objectLength = 0, digestLength = 0, got = 0;
    BCryptGetProperty(alg, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength, &got, 0);
    BCryptGetProperty(alg, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digestLength), sizeof digestLength, &got, 0);
    std::vector<UCHAR> object(std::max<DWORD>(objectLength, 1), 0);
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(alg, &hash, object.data(), static_cast<ULONG>(object.size()), nullptr, 0, 0) !=
        kStatusSuccess) {
        BCryptCloseAlgorithmProvider(alg, 0);
        return false;
    }
    bool ok = true;
    while (ok && length > 0) {
        const ULONG chunk = static_cast<ULONG>(std::min<size_t>(length, 1u << 30));
        ok = BCryptHashData(hash, const_cast<PUCHAR>(data), chunk, 0) == kStatusSuccess;
        data += chunk;
        length -= chunk;
    }
    out.assign(digestLength, 0);
    ok = BCryptFinishHash(hash, out.data(), digestLength, 0) == kStatusSuccess && ok && digestLength > 0;
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    return ok;
}

bool VerifyRsaSha256Signature(const RsaPublicKey& key, const std::vector<uint8_t>& payload,
                              const std::vector<uint8_t>& signature)
{
    if (signature.size() != kManifestSignatureBytes)
        return false;
    std::vector<uint8_t> digest;
    if (!Sha256Digest(payload.data(), payload.size(), digest) || digest.size() != 32)
        return false;
    BCRYPT_ALG_HANDLE alg = nullptr;
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_RSA_ALGORITHM, nullptr, 0) != kStatusSuccess)
        return false;

    std::vector<uint8_t> blob(sizeof(BCRYPT_RSAKEY_BLOB) + sizeof key.exponent + sizeof key.modulus);
    BCRYPT_RSAKEY_BLOB header{};
    header.Magic = BCRYPT_RSAPUBLIC_MAGIC;
    header.BitLength = 2048;
    header.cbPublicExp = sizeof key.exponent;
    header.cbModulus = sizeof key.modulus;
    std::copy_n(reinterpret_cast<const uint8_t*>(&header), sizeof header, blob.begin());
    std::copy_n(key.exponent, sizeof key.exponent, blob.begin() + sizeof header);
    std::copy_n(key.modulus, sizeof key.modulus, blob.begin() + sizeof header + sizeof key.exponent);

    BCRYPT_KEY_HANDLE handle = nullptr;
    if (BCryptImportKeyPair(alg, nullptr, BCRYPT_RSAPUBLIC_BLOB, &handle, blob.data(), static_cast<ULONG>(blob.size()),
                            0) != kStatusSuccess) {
        BCryptCloseAlgorithmProvider(alg, 0);
        return false;
    }
    BCRYPT_PKCS1_PADDING_INFO padding{BCRYPT_SHA256_ALGORITHM};
    const NTSTATUS status = BCryptVerifySignature(handle, &padding, digest.data(), static_cast<ULONG>(digest.size()),
                                                  const_cast<PUCHAR>(signature.data()),
                                                  static_cast<ULONG>(signature.size()), BCRYPT_PAD_PKCS1);
    BCryptDestroyKey(handle);
    BCryptCloseAlgorithmProvider(alg, 0);
    return status == kStatusSuccess;
}

bool VerifyManifestSignature(const std::vector<uint8_t>& payload, const std::vector<uint8_t>& signature)
{
    return VerifyRsaSha256Signature(TrustedManifestKey(), payload, signature);
}

ManifestVerdict ValidateManifest(const std::string& text, const std::string& id, const std::string& compiledVersion)
{
    wchar_t allow[8] = {};
    const DWORD n = GetEnvironmentVariableW(L"QELMAR_TEST_ALLOW_HTTP", allow, 8);
    const bool allowHttp = n == 1 && allow[0] == L'1';
    const CngSignatureVerifier verifier(TrustedManifestKey());
    return ValidateManifest(text, id, compiledVersion, verifier, allowHttp);
}

}  // namespace qelmar
