/*
 * Moves an update folder's trust from an old signing key to a new one on the word of a signed
 * statement. Every check in followRotation comes before its first change to the state, which keeps
 * a refusal from leaving half a rotation behind. The change is made in memory only; saving it is
 * the caller's part.
 */
#include "core/signing/key_rotation.h"

#include "core/platform/sha256.h"
#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_store.h"

namespace runegate {

std::string rotationPayload(const P256Point& newKey) { return publicKeyText(newKey) + "\n"; }

Result<P256Point> rotationTarget(std::string_view payload) {
    // An empty payload stops here too, so size() - 1 below can't wrap.
    if (!payload.ends_with('\n')) return fail(refusal("key rotation statement damaged"));
    auto key = parsePublicKey(payload.substr(0, payload.size() - 1));
    if (!key) return fail(refusal("key rotation statement damaged"));
    return *key;
}

Status followRotation(TrustState& state, const std::string& address, std::string_view statementBytes,
                      std::span<const P256Point> trusted, const P256Point& newKey, std::int64_t now) {
    // A folder that moved away from a key can't be moved back to it.
    if (isRetired(state, address, newKey)) return fail(refusal("signed with a key retired by the folder's key rotation"));
    auto statement = openValid(statementBytes, trusted, rotationKind, state, address, now);
    if (!statement) return fail(statement.error());
    auto target = rotationTarget(statement->payload);
    if (!target) return fail(target.error());
    if (*target != newKey) return fail(unknownKeyRefusal());
    Sha256 sha;
    sha.update(statement->signedBytes);
    const AcceptedSerial by{statement->serial, sha.hex(), statement->expires};
    state.retired[std::pair(address, statement->key)] = by;
    // Assigned, not raised: a kept serial of 900 drops to 12 when the statement's serial is 12.
    for (const char* kind : {"manifest", "news"}) state.serials[std::pair(address, std::string(kind))] = {by.serial, "", by.expires};
    return {};
}

}  // namespace runegate
