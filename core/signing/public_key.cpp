/*
 * Writes a P-256 point as prefixed Base64 and reads it back, alone or in a comma-separated list,
 * and derives a short identifier from the point's hash. The list reader hands each trimmed item to
 * parsePublicKey, so a key has the same form in both places.
 */
#include "core/signing/public_key.h"

#include <algorithm>

#include "core/platform/sha256.h"
#include "core/signing/base64.h"

namespace runegate {

std::string publicKeyText(const P256Point& key) { return std::string(publicKeyPrefix) + encodeBase64(key); }

Result<P256Point> parsePublicKey(std::string_view text) {
    auto bytes = text.starts_with(publicKeyPrefix) ? decodeBase64(text.substr(publicKeyPrefix.size())) : std::nullopt;
    P256Point key{};
    // 0x04 is the tag of an uncompressed point, with both coordinates after it.
    if (!bytes || bytes->size() != key.size() || (*bytes)[0] != 0x04)
        return fail("not a public key (" + std::string(publicKeyPrefix) + "...): \"" + clipped(text, 120) + "\"");
    std::copy(bytes->begin(), bytes->end(), key.begin());
    return key;
}

Result<std::vector<P256Point>> parsePublicKeys(std::string_view list) {
    std::vector<P256Point> keys;
    const char* blanks = " \t";
    while (!list.empty()) {
        std::string_view item = list.substr(0, list.find(','));
        // Drops the item and its comma; the last item has no comma, and min keeps the removal
        // within the list.
        list.remove_prefix(std::min(list.size(), item.size() + 1));
        auto first = item.find_first_not_of(blanks);
        // Empty items are skipped, so a doubled or trailing comma does no harm, whereas one
        // malformed key fails the whole list.
        if (first == std::string_view::npos) continue;
        item = item.substr(first, item.find_last_not_of(blanks) - first + 1);
        auto key = parsePublicKey(item);
        if (!key) return fail(key.error());
        keys.push_back(*key);
    }
    return keys;
}

std::string keyId(const P256Point& key) {
    Sha256 sha;
    sha.update(std::span(reinterpret_cast<const char*>(key.data()), key.size()));
    return sha.hex().substr(0, 16);
}

}  // namespace runegate
