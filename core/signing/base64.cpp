/*
 * Converts bytes to padded Base64 and back, three bytes to four characters by way of a 24-bit
 * group. The decoder accepts only the text the encoder would write.
 */
#include "core/signing/base64.h"

namespace runegate {

namespace {

constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
    auto at = alphabet.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

}  // namespace

std::string encodeBase64(std::span<const unsigned char> bytes) {
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        unsigned group = bytes[i] << 16 | (n > 1 ? bytes[i + 1] << 8 : 0) | (n > 2 ? bytes[i + 2] : 0);
        // n bytes fill n + 1 characters and the rest is padding: the single byte 0x4D makes the
        // group 0x4D0000, whose first sextets are 19 and 16, so the text is "TQ==".
        for (std::size_t k = 0; k < 4; ++k) out += k <= n ? alphabet[(group >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    std::vector<unsigned char> out;
    out.reserve(text.size() / 4 * 3);
    for (std::size_t i = 0; i < text.size(); i += 4) {
        bool last = i + 4 == text.size();
        // Padding counts only at the end of the last four characters; an '=' anywhere else goes to
        // sextet, which gives -1, and the text is refused.
        std::size_t pad = last ? (text[i + 3] == '=') + (text[i + 2] == '=' && text[i + 3] == '=') : 0;
        unsigned group = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            int v = k < 4 - pad ? sextet(text[i + k]) : 0;
            if (v < 0) return std::nullopt;
            group = group << 6 | static_cast<unsigned>(v);
        }
        // "TR==" would decode to the same byte as "TQ==", but its group is 0x4D1000 and the low 16
        // bits aren't zero.
        if ((pad == 1 && (group & 0xFF)) || (pad == 2 && (group & 0xFFFF))) return std::nullopt;  // unused bits set
        for (std::size_t k = 0; k < 3 - pad; ++k) out.push_back(static_cast<unsigned char>(group >> (16 - 8 * k)));
    }
    return out;
}

}  // namespace runegate
