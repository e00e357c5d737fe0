#pragma once
// The lines that open and close a run in the log, in the same words from the launcher and
// from runegate-sync. A null log takes nothing.

#include <chrono>
#include <string>
#include <string_view>

#include "core/engine/api/engine.h"
#include "core/engine/log/elapsed.h"

namespace runegate {

// "<program> 1.0 started" and what follows (the game folder, why the run).
void logStart(RunLog* log, std::string_view program, std::string_view what);
// The update address and the mirrors named for it.
void logAddresses(RunLog* log, const Engine& engine);
// The run's last line, its outcome in full, and how long it took.
void logEnd(RunLog* log, std::string_view outcome, std::chrono::steady_clock::time_point start);

}  // namespace runegate
