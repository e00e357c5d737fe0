/*
 * Stamps, scrubs and flattens a line before taking the lock, then under it rotates if needed,
 * opens, appends and closes, so no handle outlives a call.
 */
#include "core/engine/log/run_log.h"

#include <algorithm>
#include <utility>

#include "core/engine/log/log_scrub.h"
#include "core/platform/fs.h"
#include "core/platform/utc_time.h"

namespace runegate {

namespace {

// "2026-12-01 10:00:00Z ": UTC, so that lines from players in any zone read alike.
std::string timeStamp() { return utcText(std::chrono::system_clock::now(), ' ') + " "; }

}  // namespace

RunLog::RunLog(std::string path, std::int64_t bound, TroubleFn onTrouble)
    : path_(std::move(path)), bound_(bound), onTrouble_(std::move(onTrouble)) {}

std::string rotatedLogPath(const std::string& path) { return path + ".1"; }

void RunLog::write(std::string_view line) {
    std::string text = timeStamp() + scrubSecrets(line);
    std::ranges::replace_if(text, [](char c) { return c == '\n' || c == '\r'; }, ' ');  // one entry, one line
    text += '\n';
    std::lock_guard lock(mu_);
    // An empty file isn't rotated, even for a line longer than the bound. With 1000 bytes held and
    // a bound of 1024, 24 more fit and 25 rotate.
    if (auto info = statPath(path_); info && info->size > 0 && info->size + std::ssize(text) > bound_)
        (void)replaceFile(path_, rotatedLogPath(path_));
    auto file = File::openAppend(path_, 0644);
    Status written = file ? file->write(std::span(text.data(), text.size())) : Status(fail(file.error()));
    if (written) written = file->close();
    // The exchange empties the callback before the call, so later failures stay silent.
    if (!written && onTrouble_) std::exchange(onTrouble_, nullptr)(written.error());
}

}  // namespace runegate
