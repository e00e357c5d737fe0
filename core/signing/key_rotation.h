#pragma once
// A key rotation statement: a signed document (signed_document.h) of kind "rotation", signed
// with the old key, whose payload is the new public key and a line feed. The operator
// publishes it as key-rotation.signed in the update folder while players move to the new
// key; a launcher that trusts the old key and finds the folder signed with another reads it,
// and when it names that other key, trusts it in the old one's place.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "core/platform/ecdsa.h"
#include "core/platform/error.h"
#include "core/signing/trust_file.h"

namespace runegate {

inline constexpr std::string_view rotationReference = "key-rotation";  // published with ".signed"
inline constexpr std::string_view rotationKind = "rotation";

// The statement's payload naming newKey.
std::string rotationPayload(const P256Point& newKey);

// The key a verified statement's payload names; a refusal when it is not exactly one key.
Result<P256Point> rotationTarget(std::string_view payload);

// Follows the statement at address towards newKey, the key the folder's document is signed
// with: the statement must be signed by one of trusted that is not retired there, be valid at
// the Unix time now and name newKey, itself never retired there. Then the key that signed it
// is retired at address for good (refused from then on, pinned or not), and the serials kept
// there for the manifest and the news start again at the statement's own: documents signed
// with newKey before it are still refused, and a serial signed too high with the old key
// locks nobody out past the owner's next rotation. A statement's serial is held to nothing
// else: the key that signed it can sign no second one that counts. A refusal, and state
// unchanged, when the statement doesn't pass.
Status followRotation(TrustState& state, const std::string& address, std::string_view statementBytes,
                      std::span<const P256Point> trusted, const P256Point& newKey, std::int64_t now);

}  // namespace runegate
