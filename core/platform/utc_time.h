#pragma once
// A moment as UTC text, the same on every system: "2026-12-01<sep>10:00:00Z".

#include <chrono>
#include <string>

namespace runegate {

std::string utcText(std::chrono::system_clock::time_point t, char sep);

}  // namespace runegate
