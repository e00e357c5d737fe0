#pragma once
// Progress as plain lines, for a log or a pipe: the first status of each phase ("Checking
// files", "Downloading", ...) and its last, and between them at most one status change a
// second. Byte-level reports within one status are never printed.

#include <optional>
#include <ostream>
#include <string>

#include "tools/runegate-sync/progress_display.h"

namespace runegate::sync {

class LogProgress : public ProgressDisplay {
public:
    explicit LogProgress(std::ostream& out) : out_(out) {}

    void report(const Progress& progress, Clock::time_point now) override;
    // Prints the last status change if it was held back.
    void finish() override;

private:
    void print(const Progress& progress, Clock::time_point now);

    std::ostream& out_;
    std::optional<std::string> status_;  // the latest status heard
    std::optional<Progress> heldBack_;   // the latest status change not printed
    Clock::time_point lastPrint_;
};

}  // namespace runegate::sync
