#pragma once
// The operator's private key file, one line written by "mkupdate keygen":
//   runegate-p256-private:<base64 of the 32-byte secret followed by the 65-byte public point>

#include <string>
#include <string_view>

#include "core/platform/ecdsa.h"
#include "core/platform/error.h"

namespace runegate::mkupdate {

std::string encodePrivateKey(const P256KeyPair& key);
Result<P256KeyPair> decodePrivateKey(std::string_view text);

// Creates the file (never over an existing one), readable by its owner only where the file
// system has permissions.
Status writePrivateKey(const std::string& path, const P256KeyPair& key);
Result<P256KeyPair> readPrivateKey(const std::string& path);

}  // namespace runegate::mkupdate
