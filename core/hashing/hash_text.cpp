/*
 * Decodes text of exactly 64 lower-case hex digits into 32 bytes and keeps anything else verbatim;
 * the other functions branch on isDigest_ to print or compare the same text.
 */
#include "core/hashing/hash_text.h"

#include <ostream>

namespace runegate {

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// The value of a lower-case hexadecimal digit, or -1.
int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

HashText::HashText(std::string_view text) {
    if (text.size() == 64) {
        bool hex = true;
        for (std::size_t i = 0; i < 32 && hex; ++i) {
            int high = digitValue(text[2 * i]);
            int low = digitValue(text[2 * i + 1]);
            hex = high >= 0 && low >= 0;
            // For "a7" this stores 10 * 16 + 7 = 167. A bad digit stores a meaningless byte, but
            // hex is then false and ends the loop.
            digest_[i] = static_cast<std::uint8_t>(high * 16 + low);
        }
        if (hex) {
            isDigest_ = true;
            return;
        }
        // Keeps digest_ all zero whenever isDigest_ is false, since the defaulted operator==
        // compares it too.
        digest_ = {};
    }
    other_ = text;
}

std::string HashText::text() const {
    std::string out;
    appendTo(out);
    return out;
}

void HashText::appendTo(std::string& out) const {
    if (!isDigest_) {
        out += other_;
        return;
    }
    for (std::uint8_t byte : digest_) {
        out += kHexDigits[byte >> 4];
        out += kHexDigits[byte & 0xF];
    }
}

bool HashText::operator==(std::string_view text) const {
    if (!isDigest_) return other_ == text;
    if (text.size() != 64) return false;
    for (std::size_t i = 0; i < 32; ++i) {
        // Compares without building a string; an upper-case digit differs.
        if (text[2 * i] != kHexDigits[digest_[i] >> 4] || text[2 * i + 1] != kHexDigits[digest_[i] & 0xF]) return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, const HashText& hash) { return out << hash.text(); }

}  // namespace runegate
