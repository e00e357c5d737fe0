#pragma once
// The operator's public key as one line of text, as pasted into Runegate.ini:
//   runegate-p256:<base64 of the uncompressed P-256 point, 88 characters>
// Its identifier, shown to operators, is the first 8 bytes of the point's SHA-256 in hex.

#include <string>
#include <string_view>
#include <vector>

#include "core/platform/ecdsa.h"
#include "core/platform/error.h"

namespace runegate {

inline constexpr std::string_view publicKeyPrefix = "runegate-p256:";

std::string publicKeyText(const P256Point& key);

// The key written as publicKeyText writes it, and nothing else.
Result<P256Point> parsePublicKey(std::string_view text);

// Keys separated by commas, blanks around each ignored; an empty list gives no key.
Result<std::vector<P256Point>> parsePublicKeys(std::string_view list);

// 16 lower-case hexadecimal characters.
std::string keyId(const P256Point& key);

}  // namespace runegate
