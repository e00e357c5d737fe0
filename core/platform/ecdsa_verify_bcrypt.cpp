/*
 * Checks a raw signature by importing the public key and comparing against the message's SHA-256
 * digest; a key that BCrypt refuses answers false.
 */
#include "core/platform/ecdsa_bcrypt.h"

namespace runegate {

bool verifyP256(const P256Point& point, std::string_view message, const P256Signature& signature) {
    KeyHandle key = importP256(point, nullptr);
    if (!key) return false;
    auto digest = sha256Digest(message);
    return BCryptVerifySignature(key.get(), nullptr, digest.data(), digest.size(),
                                 const_cast<PUCHAR>(signature.data()), signature.size(), 0) == 0;
}

}  // namespace runegate
