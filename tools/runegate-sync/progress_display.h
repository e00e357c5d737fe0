#pragma once
// Where runegate-sync shows a synchronisation run's progress: a terminal or a log.

#include <chrono>

#include "core/engine/api/engine.h"

namespace runegate::sync {

class ProgressDisplay {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~ProgressDisplay() = default;
    // One report of the engine (or a status of the tool's own, with no totals), heard at now.
    virtual void report(const Progress& progress, Clock::time_point now) = 0;
    // The run is over: show what is still owed, leaving the output at the start of a line.
    virtual void finish() = 0;
};

}  // namespace runegate::sync
