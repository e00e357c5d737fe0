#pragma once
// Reading UTF-8 one code point at a time, strictly: the one decoder of the code base.

#include <cstddef>
#include <string_view>

namespace runegate {

struct Utf8Rune {
    char32_t rune;     // U+FFFD when not valid
    std::size_t size;  // bytes taken; 1 for an invalid byte
    bool valid;
};

// The code point at the start of text (not empty). Overlong forms, surrogates, values above
// U+10FFFF, stray continuation bytes and sequences cut short are invalid, and an invalid
// sequence takes one byte only, so that each stray byte can be replaced on its own.
Utf8Rune decodeUtf8(std::string_view text);

}  // namespace runegate
