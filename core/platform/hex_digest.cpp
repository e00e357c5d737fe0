/*
 * Turns a digest's bytes into lowercase hex text.
 */
#include "core/platform/sha256.h"

namespace runegate {

std::string hexDigest(std::span<const unsigned char> digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(digest.size() * 2);
    for (unsigned char b : digest) {
        // High nibble first: 0xA7 appends 'a', then '7'.
        out += digits[b >> 4];
        out += digits[b & 0xF];
    }
    return out;
}

}  // namespace runegate
