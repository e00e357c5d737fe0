#pragma once
// OpenSSL's forms of the raw P-256 keys and signatures of ecdsa.h; for the *_openssl.cpp files.

#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "core/platform/ecdsa.h"

namespace runegate {

using EvpKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The public key at point, or none when point is not on the curve.
EvpKey p256PublicKey(const P256Point& point);
// The key pair as one key, or none when the two don't form a key.
EvpKey p256KeyPair(const P256KeyPair& pair);

// r and s as the DER sequence OpenSSL signs and verifies; empty when that fails.
std::vector<unsigned char> signatureDer(const P256Signature& signature);

}  // namespace runegate
