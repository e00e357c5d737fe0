#pragma once
// A key rotation statement: a signed document (signed_document.h) of kind "rotation", signed
// with the old key, whose payload is the new public key and a line feed. The operator
// publishes it as key-rotation.signed in the update folder while players move to the new
// key; a launcher that trusts the old key and finds the folder signed with another reads it,
// and when it names that other key, trusts it in the old one's place.

#include <string>
#include <string_view>

#include "core/platform/ecdsa.h"
#include "core/platform/error.h"

namespace runegate {

inline constexpr std::string_view rotationReference = "key-rotation";  // published with ".signed"
inline constexpr std::string_view rotationKind = "rotation";

// The statement's payload naming newKey.
std::string rotationPayload(const P256Point& newKey);

// The key a verified statement's payload names; a refusal when it is not exactly one key.
Result<P256Point> rotationTarget(std::string_view payload);

}  // namespace runegate
