#include "tools/runegate-sync/log_progress.h"

namespace runegate::sync {

namespace {

constexpr auto printInterval = std::chrono::seconds(1);

// "Checking files 12 / 40" and "Checking files 13 / 40" belong to one phase.
std::string_view phaseOf(std::string_view status) { return status.substr(0, status.find_first_of("0123456789")); }

}  // namespace

void LogProgress::report(const Progress& progress, Clock::time_point now) {
    if (status_ == progress.Status) return;
    bool newPhase = !status_ || phaseOf(*status_) != phaseOf(progress.Status);
    status_ = progress.Status;
    if (newPhase) {
        finish();
        print(progress, now);
    } else if (now - lastPrint_ >= printInterval) {
        print(progress, now);
    } else {
        heldBack_ = progress;
    }
}

void LogProgress::finish() {
    if (heldBack_) print(*heldBack_, lastPrint_);
}

void LogProgress::print(const Progress& progress, Clock::time_point now) {
    out_ << progress.Status;
    if (!progress.FileName.empty()) out_ << "  " << progress.FileName;
    out_ << std::endl;  // a log reader sees each line as it happens
    lastPrint_ = now;
    heldBack_.reset();
}

}  // namespace runegate::sync
