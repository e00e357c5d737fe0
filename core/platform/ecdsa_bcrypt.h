#pragma once
// BCrypt's forms of the raw P-256 keys of ecdsa.h and the SHA-256 digest it signs; for the
// *_bcrypt.cpp files.

#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <memory>
#include <string_view>

#include "core/platform/ecdsa.h"

namespace runegate {

struct KeyHandleClose {
    void operator()(void* key) const { BCryptDestroyKey(key); }
};
using KeyHandle = std::unique_ptr<void, KeyHandleClose>;

// The ECDSA P-256 algorithm provider, opened once per process.
BCRYPT_ALG_HANDLE ecdsaP256Provider();

// The key at point (public only) or the key pair, or none when BCrypt refuses it.
KeyHandle importP256(const P256Point& point, const P256Secret* secret);

// SHA-256 of message, the value BCrypt signs and verifies.
std::array<unsigned char, 32> sha256Digest(std::string_view message);

}  // namespace runegate
