/*
 * Converts raw P-256 bytes into the objects OpenSSL works with. A key goes from bytes to a
 * parameter list and from there to an EVP_PKEY, by one path for public keys and key pairs alike,
 * where a null secret means public only. A signature goes from two 32-byte halves to an ECDSA_SIG
 * and then to DER. Failures come back as a null key or an empty vector, so callers must test for
 * these.
 */
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/param_build.h>

#include "core/platform/ecdsa_openssl.h"

namespace runegate {

namespace {

using Bignum = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using Params = std::unique_ptr<OSSL_PARAM, decltype(&OSSL_PARAM_free)>;
using ParamBuilder = std::unique_ptr<OSSL_PARAM_BLD, decltype(&OSSL_PARAM_BLD_free)>;

// Builds a key of the given selection from params; OpenSSL checks that the point lies on the curve.
EvpKey keyFrom(const OSSL_PARAM* params, int selection) {
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr),
                                                                    EVP_PKEY_CTX_free);
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 || EVP_PKEY_fromdata(ctx.get(), &key, selection,
                                                                             const_cast<OSSL_PARAM*>(params)) != 1)
        return EvpKey(nullptr, EVP_PKEY_free);
    return EvpKey(key, EVP_PKEY_free);
}

EvpKey build(const P256Point& point, const P256Secret* secret) {
    ParamBuilder bld(OSSL_PARAM_BLD_new(), OSSL_PARAM_BLD_free);
    // d stays null for a public key, so the test below counts a null d as a failure only when a
    // secret was given. The builder keeps a reference to d rather than a copy, so d must live
    // until OSSL_PARAM_BLD_to_param has run.
    Bignum d(secret ? BN_bin2bn(secret->data(), static_cast<int>(secret->size()), nullptr) : nullptr, BN_free);
    if (!bld || (secret && !d) || OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, "prime256v1", 0) != 1 ||
        OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()) != 1 ||
        (d && OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, d.get()) != 1))
        return EvpKey(nullptr, EVP_PKEY_free);
    Params params(OSSL_PARAM_BLD_to_param(bld.get()), OSSL_PARAM_free);
    if (!params) return EvpKey(nullptr, EVP_PKEY_free);
    return keyFrom(params.get(), secret ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY);
}

}  // namespace

EvpKey p256PublicKey(const P256Point& point) { return build(point, nullptr); }

EvpKey p256KeyPair(const P256KeyPair& pair) { return build(pair.point, &pair.secret); }

std::vector<unsigned char> signatureDer(const P256Signature& signature) {
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> sig(ECDSA_SIG_new(), ECDSA_SIG_free);
    BIGNUM* r = BN_bin2bn(signature.data(), 32, nullptr);
    BIGNUM* s = BN_bin2bn(signature.data() + 32, 32, nullptr);
    // ECDSA_SIG_set0 takes ownership of r and s only when it succeeds; on every path into this
    // branch they are still ours to free, and BN_free accepts null.
    if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
        BN_free(r);
        BN_free(s);
        return {};
    }
    // The first call only measures. The length varies because DER drops leading zero bytes and
    // adds one when the top bit is set: at most 72 bytes, when r and s take 33 each.
    int size = i2d_ECDSA_SIG(sig.get(), nullptr);
    if (size <= 0) return {};
    std::vector<unsigned char> der(static_cast<std::size_t>(size));
    // i2d_ECDSA_SIG moves the pointer it is given past the bytes written, so it gets a copy of the
    // vector's address.
    unsigned char* out = der.data();
    i2d_ECDSA_SIG(sig.get(), &out);
    return der;
}

}  // namespace runegate
