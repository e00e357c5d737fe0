#pragma once
// ECDSA over the curve P-256 with SHA-256, one implementation per build: OpenSSL on Linux,
// BCrypt (CNG) on Windows. Keys and signatures travel in the raw forms both accept: the
// public key as the uncompressed point (0x04, X, Y), the secret as its 32-byte scalar, the
// signature as r followed by s, each 32 bytes big-endian.

#include <array>
#include <string_view>

#include "core/platform/error.h"

namespace runegate {

using P256Point = std::array<unsigned char, 65>;
using P256Secret = std::array<unsigned char, 32>;
using P256Signature = std::array<unsigned char, 64>;

// Whether signature is key's signature of message. A key that is no point of the curve
// verifies nothing.
bool verifyP256(const P256Point& key, std::string_view message, const P256Signature& signature);

struct P256KeyPair {
    P256Secret secret;
    P256Point point;
};

// A new key pair from the system's random source.
Result<P256KeyPair> generateP256();

// key's signature of message.
Result<P256Signature> signP256(const P256KeyPair& key, std::string_view message);

}  // namespace runegate
