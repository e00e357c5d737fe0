/*
 * Makes a P-256 key pair and answers the public half as text, only once the private half is
 * written.
 */
#include "tools/mkupdate/keygen.h"

#include "core/signing/public_key.h"
#include "tools/mkupdate/signing_key.h"

namespace runegate::mkupdate {

Result<std::string> makeSigningKey(const std::string& path) {
    auto key = generateP256();
    if (!key) return fail(key.error());
    if (auto written = writePrivateKey(path, *key); !written) return fail(written.error());
    return publicKeyText(key->point);
}

}  // namespace runegate::mkupdate
