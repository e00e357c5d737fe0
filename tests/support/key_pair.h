#pragma once
// A private key of signing_vectors.h as a key pair, for tests that sign documents of their own.

#include <algorithm>
#include <string>

#include "core/platform/ecdsa.h"
#include "core/signing/base64.h"

namespace runegate::testing {

// The key file's line: the 32-byte secret, then the point.
inline P256KeyPair pairOf(const std::string& privateText) {
    auto from = privateText.find(':') + 1;
    auto raw = *decodeBase64(privateText.substr(from, privateText.find('\n') - from));
    P256KeyPair pair{};
    std::copy_n(raw.begin(), 32, pair.secret.begin());
    std::copy_n(raw.begin() + 32, 65, pair.point.begin());
    return pair;
}

}  // namespace runegate::testing
