#pragma once
// What never goes into the log: the user name and password of an address ("user:pass@"), and
// its query, where hosts put access tokens.

#include <string>
#include <string_view>

namespace runegate {

// text with every "http://" or "https://" address in it scrubbed: the user information
// removed, a query replaced by "?...".
std::string scrubSecrets(std::string_view text);

}  // namespace runegate
