#pragma once
// Base64 (RFC 4648, standard alphabet, padded) for keys and signatures written as text.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace runegate {

std::string encodeBase64(std::span<const unsigned char> bytes);

// The bytes of text, or none unless text is exactly what encodeBase64 writes for them: no
// blanks or line breaks, the padding in place, unused bits zero. One text per value, so a
// signed document can't be varied without breaking its signature's form.
std::optional<std::vector<unsigned char>> decodeBase64(std::string_view text);

}  // namespace runegate
