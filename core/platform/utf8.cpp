/*
 * Decodes one code point: the lead byte fixes the length and the range allowed for the second
 * byte, then each further byte adds six bits.
 */
#include "core/platform/utf8.h"

namespace runegate {

Utf8Rune decodeUtf8(std::string_view text) {
    constexpr Utf8Rune invalid{0xFFFD, 1, false};
    auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    if (lead < 0x80) return {lead, 1, true};

    std::size_t size = 0;
    char32_t rune = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    // C0 and C1 could only begin overlong forms of ASCII, so they end up as invalid, together with
    // stray continuation bytes (80 to BF) and F5 to FF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        size = 2, rune = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        size = 3, rune = lead & 0x0F;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        size = 4, rune = lead & 0x07;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // above U+10FFFF
    } else {
        return invalid;
    }
    if (text.size() < size) return invalid;
    for (std::size_t i = 1; i < size; ++i) {
        unsigned char c = byte(i);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xBF)) return invalid;
        // For E2 82 AC, rune goes from 0x2 to 0x82 and then to 0x20AC, the euro sign.
        rune = (rune << 6) | (c & 0x3F);
    }
    return {rune, size, true};
}

}  // namespace runegate
