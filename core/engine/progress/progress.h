#pragma once
// What a run reports as it goes: the status line, the file in hand and the two bars.

#include <cstdint>
#include <functional>
#include <string>

namespace runegate {

// One progress report of a synchronisation run.
struct Progress {
    std::string Status;  // "Checking files %d / %d" or "Downloading %d / %d"
    std::string FileName;
    std::int64_t FileDone = 0;
    std::int64_t FileTotal = 0;
    std::int64_t AllDone = 0;
    std::int64_t AllTotal = 0;
    // A report of the download phase: AllDone and AllTotal count bytes on the wire, and
    // AllDone never goes back.
    bool Downloading = false;
};

using ProgressFn = std::function<void(const Progress&)>;

// "<verb> <n> / <of>": the status line of a report.
std::string countedStatus(const char* verb, long long n, long long of);

}  // namespace runegate
