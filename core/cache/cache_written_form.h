#pragma once
// The cache file in the form WriteJSON writes compactly: keys in ascending byte order, each
// entry's members s, m, h, no white space, strings escaped as the writer escapes them.
// Nearly every cache file is in that form; reading exactly that form needs no JSON lexer.

#include <optional>
#include <string_view>

#include "core/cache/hash_cache.h"

namespace runegate {

// The entries of text when it is in that very form, or nullopt for any other text (which
// may still be a good cache file in another layout).
std::optional<HashCache> decodeWrittenCache(std::string_view text);

}  // namespace runegate
