/*
 * Each function puts together one line and writes it to the log, or does nothing when the log is
 * null.
 */
#include "core/engine/api/run_lines.h"

#include <cstdio>

#include "core/platform/shown_address.h"
#include "core/version.h"

namespace runegate {

void logStart(RunLog* log, std::string_view program, std::string_view what) {
    // The version is a string literal joined to its neighbours at compile time, so only the outer
    // parts are added at run time.
    if (log) log->write(std::string(program) + " " RUNEGATE_VERSION_TEXT " started: " + std::string(what));
}

void logAddresses(RunLog* log, const Engine& engine) {
    if (!log) return;
    std::string line = "update address " + shownAddress(engine.BaseURL);
    if (engine.Mirrors.empty()) line += ", no mirrors named";
    for (const std::string& mirror : engine.Mirrors) line += ", mirror " + shownAddress(mirror);
    log->write(line);
}

void logEnd(RunLog* log, std::string_view outcome, std::chrono::steady_clock::time_point start) {
    if (log) log->write(std::string(outcome) + " (run took " + secondsSince(start) + ")");
}

}  // namespace runegate
