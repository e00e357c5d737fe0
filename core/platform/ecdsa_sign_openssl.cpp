/*
 * Makes P-256 key pairs and signatures with OpenSSL and converts them to fixed-size raw arrays.
 * OpenSSL holds numbers without leading zeros and gives signatures as DER of varying length, so
 * each number is padded back to 32 bytes on its way out. Signing rebuilds the key from its raw
 * pair on every call.
 */
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>

#include "core/platform/ecdsa_openssl.h"

namespace runegate {

Result<P256KeyPair> generateP256() {
    EvpKey key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    if (!key) return fail("generate a P-256 key: OpenSSL failed");
    P256KeyPair pair{};
    BIGNUM* d = nullptr;
    std::size_t pointSize = 0;
    // The order matters: d is set only once the first call succeeds. BN_bn2binpad fills from the
    // left with zeros, so a secret that needs just 31 bytes still takes up all 32.
    bool ok = EVP_PKEY_get_bn_param(key.get(), OSSL_PKEY_PARAM_PRIV_KEY, &d) == 1 &&
              BN_bn2binpad(d, pair.secret.data(), static_cast<int>(pair.secret.size())) == 32 &&
              EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, pair.point.data(), pair.point.size(),
                                              &pointSize) == 1 &&
              pointSize == pair.point.size() && pair.point[0] == 0x04;
    // Runs before the test of ok so that d is wiped and freed on both paths; null is accepted.
    BN_clear_free(d);
    if (!ok) return fail("generate a P-256 key: OpenSSL gave no key in the raw form");
    return pair;
}

Result<P256Signature> signP256(const P256KeyPair& pair, std::string_view message) {
    EvpKey key = p256KeyPair(pair);
    if (!key) return fail("sign: the private key is not a P-256 key pair");
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> md(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    std::size_t size = 0;
    auto data = reinterpret_cast<const unsigned char*>(message.data());
    // With a null output EVP_DigestSign only reports the largest size a signature may have, which
    // sets the size of the buffer below.
    if (!md || EVP_DigestSignInit(md.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
        EVP_DigestSign(md.get(), nullptr, &size, data, message.size()) != 1)
        return fail("sign: OpenSSL failed");
    std::vector<unsigned char> der(size);
    if (EVP_DigestSign(md.get(), der.data(), &size, data, message.size()) != 1) return fail("sign: OpenSSL failed");
    const unsigned char* in = der.data();
    // The second call has set size to the real length, which may be less than the buffer's, so the
    // parser gets size and not der.size().
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(d2i_ECDSA_SIG(nullptr, &in, static_cast<long>(size)),
                                                             ECDSA_SIG_free);
    P256Signature out{};
    if (!sig || BN_bn2binpad(ECDSA_SIG_get0_r(sig.get()), out.data(), 32) != 32 ||
        BN_bn2binpad(ECDSA_SIG_get0_s(sig.get()), out.data() + 32, 32) != 32)
        return fail("sign: OpenSSL gave a signature of another form");
    return out;
}

}  // namespace runegate
