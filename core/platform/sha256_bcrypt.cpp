/*
 * Computes SHA-256 through Windows CNG: the constructor creates a hash object on a provider the
 * whole process shares, update feeds it, and hex finishes it and turns the digest into text. Impl
 * owns the hash handle, which keeps Windows types out of the header.
 */
#include <windows.h>
#include <bcrypt.h>

#include <algorithm>

#include "core/platform/sha256.h"

namespace runegate {

// The algorithm provider is opened once per process; BCrypt allows sharing it between threads.
static BCRYPT_ALG_HANDLE sha256Provider() {
    // A function-local static is initialised once, even when several threads arrive here together.
    static BCRYPT_ALG_HANDLE provider = [] {
        BCRYPT_ALG_HANDLE h = nullptr;
        BCryptOpenAlgorithmProvider(&h, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
        return h;
    }();
    return provider;
}

struct Sha256::Impl {
    BCRYPT_HASH_HANDLE hash = nullptr;
    ~Impl() {
        if (hash) BCryptDestroyHash(hash);
    }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    BCryptCreateHash(sha256Provider(), &impl_->hash, nullptr, 0, nullptr, 0, 0);
}
Sha256::~Sha256() = default;

void Sha256::update(std::span<const char> data) {
    // BCryptHashData takes a 32-bit length.
    while (!data.empty()) {
        // At most 1 GiB goes in per call: 3 GiB of data takes three calls and gives the same
        // digest as one would.
        auto n = static_cast<ULONG>(std::min<std::size_t>(data.size(), 1u << 30));
        BCryptHashData(impl_->hash, reinterpret_cast<PUCHAR>(const_cast<char*>(data.data())), n, 0);
        data = data.subspan(n);
    }
}

std::string Sha256::hex() {
    unsigned char digest[32];
    BCryptFinishHash(impl_->hash, digest, sizeof digest, 0);
    return hexDigest(digest);
}

}  // namespace runegate
