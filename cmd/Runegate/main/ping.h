#pragma once
// Whether a server accepts TCP connections.

#include <cstdint>
#include <string>

namespace runegate {

// 0 for an empty address; 1 when a TCP connection to host:port opened within 3 seconds
// (name resolution included), closed again at once; 2 otherwise.
std::int64_t ping(const std::string& address);

}  // namespace runegate
