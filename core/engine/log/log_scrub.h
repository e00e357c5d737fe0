#pragma once
// What never goes into the log: the user name and password of an address ("user:pass@"), and
// its query, where hosts put access tokens. Every address the engine writes is already shown
// without them (shownAddress, before any text is cut); this is the second net, for an address
// that reaches a line inside some other text.

#include <string>
#include <string_view>

namespace runegate {

// text with every address in it that begins "http://" or "https://", in any letter case, as
// shownAddress shows it. An address in running text ends at a blank, a quote, an angle
// bracket or a ": ", which none of the engine's own quoting holds.
std::string scrubSecrets(std::string_view text);

}  // namespace runegate
