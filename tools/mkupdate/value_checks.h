#pragma once
// What an operator types for a member of the manifest, checked as launchers will read it: a
// value they can't use is refused on the command line, not discovered by players.

#include <string_view>

namespace runegate::mkupdate {

// "host:port" or "[v6 address]:port", the port 1 to 65535, as the launcher's server lights
// read it.
bool isHostPort(std::string_view text);

// An address starting http:// or https:// with something after it.
bool isWebAddress(std::string_view text);

}  // namespace runegate::mkupdate
