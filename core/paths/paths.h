#pragma once
// Canonical relative paths: one or more segments joined by single "/", none empty, "." or
// "..", not beginning with "..", no ":" and no control character (below U+0020, NUL included)
// anywhere. A backslash in the input counts as "/".

#include <optional>
#include <string>
#include <string_view>

namespace runegate {

// The canonical form of path, or nothing when path is not already canonical (it never
// repairs a path, it only accepts or rejects it).
std::optional<std::string> CleanRel(std::string_view path);

}  // namespace runegate
