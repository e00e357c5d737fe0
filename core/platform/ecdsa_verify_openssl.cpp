/*
 * Checks a raw signature by turning key and signature into OpenSSL's forms and letting EVP hash
 * the message and verify in one call; a failed conversion answers false.
 */
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <memory>

#include "core/platform/ecdsa.h"
#include "core/platform/ecdsa_openssl.h"

namespace runegate {

bool verifyP256(const P256Point& key, std::string_view message, const P256Signature& signature) {
    auto pkey = p256PublicKey(key);
    auto der = signatureDer(signature);
    if (!pkey || der.empty()) return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!md || EVP_DigestVerifyInit(md.get(), nullptr, EVP_sha256(), nullptr, pkey.get()) != 1) return false;
    // The result is 1 for a match, 0 for a mismatch and possibly negative for an error, so only 1
    // counts.
    return EVP_DigestVerify(md.get(), der.data(), der.size(), reinterpret_cast<const unsigned char*>(message.data()),
                            message.size()) == 1;
}

}  // namespace runegate
