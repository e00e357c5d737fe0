#pragma once
// The form of an update address that Runegate.trust keys its records by, so that one update
// folder keeps one record however its address is spelled in Runegate.ini.

#include <string>
#include <string_view>

namespace runegate {

// The scheme and host in lower case, "http" taken as "https" (a downgrade to plain http must
// not start the trust over), the scheme's default port dropped, the path ending in "/", and
// every blank, control or non-ASCII byte percent-encoded, so the result is one word of ASCII.
// Text that is no http(s) address comes back only encoded.
std::string trustAddress(std::string_view url);

}  // namespace runegate
