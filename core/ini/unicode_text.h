#pragma once
// The two pieces of Unicode that the INI reader needs, on UTF-8 text: white space at the
// ends of a line and simple lower-casing of keys.

#include <string>
#include <string_view>

namespace runegate {

// text without Unicode white space (the White_Space property: ASCII blanks, U+0085, U+00A0,
// the space separators, U+2028, U+2029) at either end. Invalid UTF-8 is not white space.
std::string_view trimSpace(std::string_view text);

// text lower-cased code point by code point with Unicode's simple case mapping (one code
// point to one, so "İ" becomes "i"). Each byte that isn't part of valid UTF-8 becomes
// U+FFFD, as any decode-map-encode pass over the text does.
std::string toLowerSimple(std::string_view text);

}  // namespace runegate
