/*
 * Computes SHA-256 through OpenSSL's EVP interface: the constructor starts a digest context,
 * update feeds it, and hex finishes it. Impl owns the context and frees it with the object.
 */
#include <openssl/evp.h>

#include "core/platform/sha256.h"

namespace runegate {

struct Sha256::Impl {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Impl() { EVP_MD_CTX_free(ctx); }
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) { EVP_DigestInit_ex(impl_->ctx, EVP_sha256(), nullptr); }
Sha256::~Sha256() = default;

void Sha256::update(std::span<const char> data) { EVP_DigestUpdate(impl_->ctx, data.data(), data.size()); }

std::string Sha256::hex() {
    unsigned char digest[32];
    unsigned int len = 0;
    EVP_DigestFinal_ex(impl_->ctx, digest, &len);
    return hexDigest(digest);
}

}  // namespace runegate
