/*
 * Builds what signing and verifying through BCrypt share: a key handle made from raw bytes, and
 * the SHA-256 digest of a message. Both draw on algorithm providers that are opened on first use
 * and then kept in function-local statics. A caller imports its key first, then hands the digest
 * to BCrypt together with that handle.
 */
#include <algorithm>
#include <vector>

#include "core/platform/ecdsa_bcrypt.h"

namespace runegate {

namespace {

BCRYPT_ALG_HANDLE openProvider(LPCWSTR algorithm) {
    BCRYPT_ALG_HANDLE h = nullptr;
    if (BCryptOpenAlgorithmProvider(&h, algorithm, nullptr, 0) != 0) return nullptr;
    return h;
}

}  // namespace

BCRYPT_ALG_HANDLE ecdsaP256Provider() {
    // The static is set once, so a failed open stays null for the rest of the process; importP256
    // tests for that before using it.
    static BCRYPT_ALG_HANDLE provider = openProvider(BCRYPT_ECDSA_P256_ALGORITHM);
    return provider;
}

KeyHandle importP256(const P256Point& point, const P256Secret* secret) {
    // BCRYPT_ECCKEY_BLOB, then X and Y, then (for a key pair) the secret d.
    BCRYPT_ECCKEY_BLOB head{secret ? ULONG(BCRYPT_ECDSA_PRIVATE_P256_MAGIC) : ULONG(BCRYPT_ECDSA_PUBLIC_P256_MAGIC), 32};
    std::vector<unsigned char> blob(sizeof head);
    std::copy_n(reinterpret_cast<const unsigned char*>(&head), sizeof head, blob.begin());
    // Skips the leading 0x04, which the blob has no place for. With the 8-byte header this makes
    // 72 bytes for a public key, 104 with the secret.
    blob.insert(blob.end(), point.begin() + 1, point.end());
    if (secret) blob.insert(blob.end(), secret->begin(), secret->end());
    BCRYPT_KEY_HANDLE key = nullptr;
    if (point[0] != 0x04 || !ecdsaP256Provider() ||
        BCryptImportKeyPair(ecdsaP256Provider(), nullptr, secret ? BCRYPT_ECCPRIVATE_BLOB : BCRYPT_ECCPUBLIC_BLOB, &key,
                            blob.data(), static_cast<ULONG>(blob.size()), 0) != 0)
        return nullptr;
    return KeyHandle(key);
}

std::array<unsigned char, 32> sha256Digest(std::string_view message) {
    static BCRYPT_ALG_HANDLE provider = openProvider(BCRYPT_SHA256_ALGORITHM);
    std::array<unsigned char, 32> digest{};
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (!provider || BCryptCreateHash(provider, &hash, nullptr, 0, nullptr, 0, 0) != 0) return digest;
    // BCryptHashData takes a 32-bit length.
    while (!message.empty()) {
        // A message of 2.5 GiB goes in as pieces of 1, 1 and 0.5 GiB; an empty one skips the loop
        // and gets the digest of no bytes.
        auto n = static_cast<ULONG>(std::min<std::size_t>(message.size(), 1u << 30));
        BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(message.data())), n, 0);
        message.remove_prefix(n);
    }
    BCryptFinishHash(hash, digest.data(), digest.size(), 0);
    BCryptDestroyHash(hash);
    return digest;
}

}  // namespace runegate
