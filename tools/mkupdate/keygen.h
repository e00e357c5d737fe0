#pragma once
// "mkupdate keygen <private key file>": a new key pair for signing update folders.

#include <string>

#include "core/platform/error.h"

namespace runegate::mkupdate {

// Writes the private key to path and answers the public key's line for Runegate.ini.
Result<std::string> makeSigningKey(const std::string& path);

}  // namespace runegate::mkupdate
