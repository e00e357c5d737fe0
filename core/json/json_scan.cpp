#include "core/json/json_scan.h"

#include <limits>

#include "core/platform/utf8.h"

namespace runegate::json {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// U+20AC takes the three-byte branch: 0xE0 | 0x2, 0x80 | 0x02 and 0x80 | 0x2C give E2 82 AC.
// Surrogates don't get here, since escape() joins or refuses them first.
void appendUtf8(std::string& out, char32_t rune) {
    if (rune < 0x80) {
        out += static_cast<char>(rune);
    } else if (rune < 0x800) {
        out += static_cast<char>(0xC0 | (rune >> 6));
        out += static_cast<char>(0x80 | (rune & 0x3F));
    } else if (rune < 0x10000) {
        out += static_cast<char>(0xE0 | (rune >> 12));
        out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (rune & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (rune >> 18));
        out += static_cast<char>(0x80 | ((rune >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((rune >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (rune & 0x3F));
    }
}

// Bytes that end a run of plain text in a string, or that the cache file's writer escapes.
bool special(unsigned char c) { return c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' || c >= 0x80; }

}  // namespace

Scanner::Scanner(std::string_view whole) : view_(whole) {}

Scanner::Scanner(More more) : more_(std::move(more)) {}

bool Scanner::have(std::size_t n) {
    // A loop, because one piece may bring fewer bytes than are needed.
    while (view_.size() - at_ < n) {
        if (!more_ || !more_(owned_)) return false;
        // Appending may move the buffer of owned_, so the view is set again after each piece. For
        // the same reason callers keep positions, not pointers, across have().
        view_ = owned_;
    }
    return true;
}

bool Scanner::atEnd() { return !have(1); }

void Scanner::skipSpace() {
    while (have(1) && isSpace(view_[at_])) ++at_;
}

bool Scanner::take(char c) {
    skipSpace();
    // The white space stays skipped even when c isn't there, so a caller can go on to test for
    // another byte.
    if (!have(1) || view_[at_] != c) return false;
    ++at_;
    return true;
}

bool Scanner::takeEither(char a, char b, char& took) {
    skipSpace();
    if (!have(1) || (view_[at_] != a && view_[at_] != b)) return false;
    took = view_[at_++];
    return true;
}

bool Scanner::literal(std::string_view bytes) {
    if (!have(bytes.size()) || view_.substr(at_, bytes.size()) != bytes) return false;
    at_ += bytes.size();
    return true;
}

bool Scanner::string(std::string& out, bool& plain) {
    if (!have(1) || view_[at_] != '"') return false;
    ++at_;
    out.clear();
    plain = true;
    for (;;) {
        if (!have(1)) return false;
        std::size_t from = at_;
        while (at_ < view_.size() && !special(static_cast<unsigned char>(view_[at_]))) ++at_;
        out.append(view_.substr(from, at_ - from));
        // The run stopped at the end of the bytes at hand, not at a special one. The next round's
        // have(1) fetches more, or answers false for a string that is never closed.
        if (at_ == view_.size()) continue;
        const unsigned char c = static_cast<unsigned char>(view_[at_]);
        if (c == '"') {
            ++at_;
            return true;
        }
        if (c < 0x20) return false;  // not allowed raw; the general decoder says why
        if (c == '\\') {
            plain = false;
            ++at_;
            if (!escape(out)) return false;
        } else if (c >= 0x80) {
            (void)have(4);  // a sequence may span pieces; one cut short by the end is invalid
            Utf8Rune rune = decodeUtf8(view_.substr(at_, 4));
            if (!rune.valid) return false;
            // Both are copied raw like other characters, but the writer escapes them, so the
            // written bytes would differ from this text.
            if (rune.rune == 0x2028 || rune.rune == 0x2029) plain = false;
            out.append(view_.substr(at_, rune.size));
            at_ += rune.size;
        } else {  // < > &
            plain = false;
            out += static_cast<char>(c);
            ++at_;
        }
    }
}

bool Scanner::hex4(char32_t& out) {
    if (!have(4)) return false;
    out = 0;
    for (int i = 0; i < 4; ++i) {
        int v = hexValue(view_[at_ + i]);
        if (v < 0) return false;
        out = out * 16 + static_cast<char32_t>(v);
    }
    at_ += 4;
    return true;
}

bool Scanner::escape(std::string& out) {
    if (!have(1)) return false;
    const char c = view_[at_++];
    switch (c) {
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return false;
    }
    char32_t rune = 0;
    if (!hex4(rune)) return false;
    if (rune >= 0xDC00 && rune <= 0xDFFF) return false;  // a low surrogate alone
    if (rune >= 0xD800 && rune <= 0xDBFF) {
        char32_t low = 0;
        if (!have(2) || view_[at_] != '\\' || view_[at_ + 1] != 'u') return false;
        at_ += 2;
        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
        rune = 0x10000 + ((rune - 0xD800) << 10) + (low - 0xDC00);
    }
    appendUtf8(out, rune);
    return true;
}

bool Scanner::integer(std::int64_t& out) {
    const bool negative = have(1) && view_[at_] == '-';
    if (negative) ++at_;
    if (!have(1) || view_[at_] < '0' || view_[at_] > '9') return false;
    // "0" stands alone; "-0" is left to the general decoder.
    if (view_[at_] == '0') {
        ++at_;
        out = 0;
        return !negative && !(have(1) && view_[at_] >= '0' && view_[at_] <= '9');
    }
    // The negative side reaches one further: 9223372036854775808 fits only after a minus.
    const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : std::numeric_limits<std::int64_t>::max();
    std::uint64_t value = 0;
    while (have(1) && view_[at_] >= '0' && view_[at_] <= '9') {
        const auto digit = static_cast<std::uint64_t>(view_[at_] - '0');
        // Tested before multiplying, so value can't wrap. Without a minus, 922337203685477580 may
        // be followed by a 7 but not by an 8.
        if (value > (limit - digit) / 10) return false;  // beyond 64 signed bits
        value = value * 10 + digit;
        ++at_;
    }
    // Negated while unsigned, because 2^63 has no positive signed form; it becomes the lowest
    // 64-bit value.
    out = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
    return true;
}

}  // namespace runegate::json
