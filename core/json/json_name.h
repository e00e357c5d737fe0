#pragma once
// Matching a JSON member name to a field name without regard to letter case.

#include <string_view>

namespace runegate::json {

// True when key spells name (plain ASCII) with any letter case. Besides ASCII case, the two
// non-ASCII letters whose simple case folding is an ASCII letter also match it: U+017F
// LATIN SMALL LETTER LONG S matches 's' and U+212A KELVIN SIGN matches 'k'. A lenient
// decoder elsewhere treats them so, and a document must mean the same thing to both.
bool sameMemberName(std::string_view key, std::string_view name);

}  // namespace runegate::json
