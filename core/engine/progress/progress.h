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
    // Of the download phase: every byte that arrived so far, those of attempts that started
    // over included; what the rate is measured on, while the bar holds as a retry makes up
    // what its attempt lost. Never goes back.
    std::int64_t Received = 0;
};

using ProgressFn = std::function<void(const Progress&)>;

// "<verb> <n> / <of>": the status line of a report.
std::string countedStatus(const char* verb, long long n, long long of);

}  // namespace runegate
