#pragma once
// Whether a server accepts TCP connections.

#include <chrono>
#include <cstdint>
#include <string>

struct addrinfo;

namespace runegate {

// 0 for an empty address; 1 when a TCP connection to host:port opened within 3 seconds
// (name resolution included), closed again at once; 2 otherwise.
// Each address of the list is tried at the same time, so that one which drops packets (a
// broken IPv6 route) can't use up the time of those after it.
std::int64_t ping(const std::string& address);

// True when a TCP connection to any address of the list opens before the deadline.
bool anyConnects(const addrinfo* list, std::chrono::steady_clock::time_point deadline);

}  // namespace runegate
