// The signed-document reader on arbitrary bytes, with the key that signed the seeds trusted
// and with the key each input names (as on first use): it must never crash, hang or read
// out of bounds, and whatever it accepts must hold a payload inside the input.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"
#include "core/signing/trust_store.h"
#include "tests/support/signing_vectors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace runegate;
    static const P256Point trusted = *parsePublicKey(testing::testPublicKeyA);
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    TrustState state;
    auto doc = acceptSigned(bytes, std::span(&trusted, 1), "manifest", state, "http://x/", 1800000000);
    if (doc && (doc->payload.data() < bytes.data() || doc->payload.data() + doc->payload.size() != bytes.data() + size))
        __builtin_trap();
    if (!doc && !doc.error().is(errRefused())) __builtin_trap();
    if (auto named = namedKey(bytes)) (void)openSigned(bytes, std::span(&*named, 1));
    if (auto trust = decodeTrust(bytes); trust && decodeTrust(encodeTrust(*trust)) != *trust) __builtin_trap();
    return 0;
}
