#include "core/json/json_escape.h"

#include "core/platform/utf8.h"

namespace runegate::json {

namespace {

unsigned char byteAt(std::string_view s, std::size_t i) { return static_cast<unsigned char>(s[i]); }

// Length of the valid UTF-8 sequence that starts at text[i] (a byte >= 0x80), or 0 when
// there is none.
std::size_t utf8Length(std::string_view text, std::size_t i) {
    Utf8Rune decoded = decodeUtf8(text.substr(i));
    return decoded.valid ? decoded.size : 0;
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
