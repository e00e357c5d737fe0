#pragma once
// How long a step took, as the log writes it.

#include <chrono>
#include <string>

namespace runegate {

// "12.3 s" since start.
std::string secondsSince(std::chrono::steady_clock::time_point start);

}  // namespace runegate
