/*
 * Makes P-256 key pairs and signatures with BCrypt and hands them out as fixed-size raw arrays. A
 * new key is exported as one blob and cut into point and secret; signing imports such a pair again
 * and signs the message's digest.
 */
#include <algorithm>
#include <vector>

#include "core/platform/ecdsa_bcrypt.h"

namespace runegate {

Result<P256KeyPair> generateP256() {
    BCRYPT_KEY_HANDLE raw = nullptr;
    if (!ecdsaP256Provider() || BCryptGenerateKeyPair(ecdsaP256Provider(), &raw, 256, 0) != 0)
        return fail("generate a P-256 key: BCrypt failed");
    // Owned before it is finalized, so that the handle is destroyed on the failure paths too.
    // BCrypt can't export or use a generated key until BCryptFinalizeKeyPair has succeeded.
    KeyHandle key(raw);
    if (BCryptFinalizeKeyPair(key.get(), 0) != 0) return fail("generate a P-256 key: BCrypt failed");
    // BCRYPT_ECCKEY_BLOB, X, Y, d.
    std::vector<unsigned char> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 3 * 32);
    ULONG size = 0;
    if (BCryptExportKey(key.get(), nullptr, BCRYPT_ECCPRIVATE_BLOB, blob.data(), static_cast<ULONG>(blob.size()), &size,
                        0) != 0 ||
        size != blob.size())
        return fail("generate a P-256 key: BCrypt gave no key in the raw form");
    P256KeyPair pair{};
    auto xyd = blob.begin() + sizeof(BCRYPT_ECCKEY_BLOB);
    pair.point[0] = 0x04;
    // X and Y lie side by side, so one copy of 64 bytes fills the point behind its 0x04 and the
    // secret starts at offset 64.
    std::copy_n(xyd, 64, pair.point.begin() + 1);
    std::copy_n(xyd + 64, 32, pair.secret.begin());
    std::fill(blob.begin(), blob.end(), 0);
    return pair;
}

Result<P256Signature> signP256(const P256KeyPair& pair, std::string_view message) {
    KeyHandle key = importP256(pair.point, &pair.secret);
    if (!key) return fail("sign: the private key is not a P-256 key pair");
    auto digest = sha256Digest(message);
    P256Signature out{};
    ULONG size = 0;
    // BCrypt already writes r and s as two 32-byte halves, so its output is the raw form without
    // any DER step.
    if (BCryptSignHash(key.get(), nullptr, digest.data(), digest.size(), out.data(), out.size(), &size, 0) != 0 ||
        size != out.size())
        return fail("sign: BCrypt failed");
    return out;
}

}  // namespace runegate
