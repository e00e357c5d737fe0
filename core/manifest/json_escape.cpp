#include "core/manifest/json_escape.h"

namespace runegate::json {

namespace {

unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Length of the valid UTF-8 sequence that starts at text[i] (a byte >= 0x80), or 0 when
// there is none: a stray continuation byte, an overlong form, a surrogate, a code point
// beyond U+10FFFF or a sequence cut short.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    unsigned char lead = byteAt(text, i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the range allowed for the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // overlong
        if (lead == 0xED) high = 0x9F;  // surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;   // overlong
        if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
    } else {
        return 0;
    }
    if (text.size() - i < length) return 0;
    if (byteAt(text, i + 1) < low || byteAt(text, i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byteAt(text, i + k) & 0xC0) != 0x80) return 0;
    }
    return length;
}

bool isLineOrParagraphSeparator(std::string_view text, std::size_t i) {
    // U+2028 and U+2029 are E2 80 A8 and E2 80 A9.
    return byteAt(text, i) == 0xE2 && byteAt(text, i + 1) == 0x80 &&
           (byteAt(text, i + 2) == 0xA8 || byteAt(text, i + 2) == 0xA9);
}

bool needsEscape(unsigned char c) {
    return c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&';
}

void appendEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\f': out += "\\f"; return;
    case '\n': out += "\\n"; return;
    case '\r': out += "\\r"; return;
    case '\t': out += "\\t"; return;
    default:
        out += "\\u00";
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
}

}  // namespace

void appendJsonString(std::string& out, std::string_view text) {
    out += '"';
    std::size_t plainFrom = 0;  // start of the bytes still to be copied as they are, in one append
    std::size_t i = 0;
    while (i < text.size()) {
        unsigned char c = byteAt(text, i);
        if (c < 0x80 && !needsEscape(c)) {
            ++i;
            continue;
        }
        std::size_t length = c < 0x80 ? 1 : utf8Length(text, i);
        bool separator = length == 3 && isLineOrParagraphSeparator(text, i);
        if (c >= 0x80 && length != 0 && !separator) {
            i += length;
            continue;
        }
        out.append(text, plainFrom, i - plainFrom);
        if (c < 0x80) {
            appendEscape(out, c);
        } else if (length == 0) {
            out += "\\ufffd";
            length = 1;  // one replacement per stray byte
        } else {
            out += byteAt(text, i + 2) == 0xA8 ? "\\u2028" : "\\u2029";
        }
        i += length;
        plainFrom = i;
    }
    out.append(text, plainFrom, i - plainFrom);
    out += '"';
}

}  // namespace runegate::json
