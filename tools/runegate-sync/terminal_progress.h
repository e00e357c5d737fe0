#pragma once
// Progress on a terminal: one line, redrawn in place at most ten times a second.

#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "core/engine/api/transfer_rate.h"
#include "tools/runegate-sync/progress_display.h"

namespace runegate::sync {

// The status, a bar and percentage for the phase (when it has a total), speed (the speed and
// time left, when there are any) and the file name, cut to fit in width columns less one, so
// the terminal never wraps it.
std::string progressLine(const Progress& progress, std::size_t width, const std::string& speed = "");

class TerminalProgress : public ProgressDisplay {
public:
    TerminalProgress(std::ostream& out, std::size_t width) : out_(out), width_(width) {}

    void report(const Progress& progress, Clock::time_point now) override;
    // Clears the line.
    void finish() override;

private:
    std::ostream& out_;
    std::size_t width_;
    std::optional<Clock::time_point> lastDraw_;
    TransferRate rate_;  // of the download phase's bytes on the wire, fed with every report
};

}  // namespace runegate::sync
