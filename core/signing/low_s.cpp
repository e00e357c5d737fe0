/*
 * Brings the s half of a signature, the last 32 of its 64 bytes, into its low form by subtracting
 * it from the group order when it is above half of that. Numbers are big-endian byte arrays,
 * compared and subtracted byte by byte.
 */
#include "core/signing/low_s.h"

#include <algorithm>

namespace runegate {

namespace {

using Scalar = std::array<unsigned char, 32>;  // big-endian

constexpr Scalar order = {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                          0xBC, 0xE6, 0xFA, 0xAD, 0xA7, 0x17, 0x9E, 0x84, 0xF3, 0xB9, 0xCA, 0xC2, 0xFC, 0x63, 0x25, 0x51};
// order / 2, rounded down.
constexpr Scalar halfOrder = {0x7F, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                              0xDE, 0x73, 0x7D, 0x56, 0xD3, 0x8B, 0xCF, 0x42, 0x79, 0xDC, 0xE5, 0x61, 0x7E, 0x31, 0x92, 0xA8};

Scalar sOf(const P256Signature& signature) {
    Scalar s{};
    std::copy_n(signature.begin() + 32, 32, s.begin());
    return s;
}

}  // namespace

bool isLowS(const P256Signature& signature) {
    Scalar s = sOf(signature);
    // Big-endian arrays of equal length sort as their numbers do. s equal to halfOrder counts as
    // low, and because order is odd, s and order - s are never both low.
    return !std::lexicographical_compare(halfOrder.begin(), halfOrder.end(), s.begin(), s.end());
}

P256Signature lowS(const P256Signature& signature) {
    if (isLowS(signature)) return signature;
    Scalar s = sOf(signature);
    P256Signature out = signature;
    int borrow = 0;
    // Subtracts from the last byte upwards: if s ends in 0x52, 0x51 - 0x52 is -1, so 255 is
    // written and 1 is borrowed from the byte before.
    for (int i = 31; i >= 0; --i) {
        int digit = order[i] - s[i] - borrow;
        borrow = digit < 0;
        out[32 + i] = static_cast<unsigned char>(digit + (borrow ? 256 : 0));
    }
    return out;
}

}  // namespace runegate
