#pragma once
// An address as any text may quote it (an error, a log line): without its user information
// ("user:password@", where hosts take a password) and with its query, where hosts put access
// tokens, shown as "?...". Made from the whole address before any text around it is cut, so
// that neither a long password nor one with blanks or quotes in it survives in part.

#include <string>
#include <string_view>

namespace runegate {

// address with what comes before its last "@" left out and its query replaced by "?...",
// whatever the letter case of its scheme, or with none. The user information ends at the last
// "@", so a password holding "/" or "#" (which no client reads as part of it) goes whole too;
// where that "@" lies past a "/" or "#", "...@" marks what was left out, as it may be part of
// a path. Where a "?" comes before it (a query holding an "@", or a "?" in a password: the
// two can't be told apart), all but the scheme is left out: "http://...".
std::string shownAddress(std::string_view address);

}  // namespace runegate
