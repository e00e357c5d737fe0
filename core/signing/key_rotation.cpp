/*
 * Writes and reads the payload of a key rotation statement. Reading checks the form alone, so the
 * signature has to be verified before.
 */
#include "core/signing/key_rotation.h"

#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"

namespace runegate {

std::string rotationPayload(const P256Point& newKey) { return publicKeyText(newKey) + "\n"; }

Result<P256Point> rotationTarget(std::string_view payload) {
    if (!payload.ends_with('\n')) return fail(refusal("key rotation statement damaged"));
    // Just one line feed is taken off; a second would reach parsePublicKey and be refused there.
    auto key = parsePublicKey(payload.substr(0, payload.size() - 1));
    if (!key) return fail(refusal("key rotation statement damaged"));
    return *key;
}

}  // namespace runegate
