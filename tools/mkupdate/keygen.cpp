/*
 * Makes a P-256 key pair, writes the private key to a path where nothing exists yet, and returns
 * the public key as text.
 */
#include "tools/mkupdate/keygen.h"

#include "core/platform/fs.h"
#include "core/signing/public_key.h"
#include "tools/mkupdate/signing_key.h"

namespace runegate::mkupdate {

Result<std::string> makeSigningKey(const std::string& path) {
    if (statPath(path))
        return fail("keygen: " + path + " is there already, and mkupdate never writes over a key: name a new file, or go "
                    "on signing with the key there (--sign " + path + ")");
    auto key = generateP256();
    if (!key) return fail(key.error());
    // The public key is returned only after this succeeds, so nobody hands out one whose private
    // key was not stored.
    if (auto written = writePrivateKey(path, *key); !written)
        return fail("keygen: " + written.error().text() + "; name a file in a folder you can write");
    return publicKeyText(key->point);
}

}  // namespace runegate::mkupdate
