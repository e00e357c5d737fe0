// The retry loop of the download phase: each file gets up to three attempts, with waits of
// 1, 2 and 3 seconds, unless a failure is final (ErrorKind::Final: a file in use, a full disk,
// a cancelled run).

#include "core/engine/download_board.h"
#include "core/engine/engine.h"
#include "core/engine/file_failure.h"

namespace runegate {

namespace {

constexpr int attemptsPerFile = 3;

}  // namespace

Status Engine::fetchWithRetries(const Context& ctx, std::size_t index, DownloadBoard& board, const std::string& rel,
                                const FileEntry& entry) {
    Status outcome;
    for (int attempt = 1; attempt <= attemptsPerFile; ++attempt) {
        if (auto err = ctx.err()) return fail(*err);
        board.restart(index);
        outcome = download(
            ctx, rel,
            [&](std::int64_t n) {
                bytesReceived += n;
                board.received(index, n);
            },
            entry, [&](std::int64_t total) { board.plan(index, total); });
        if (outcome) break;
        if (!ctx.done())
            log(clipped(rel) + ": attempt " + std::to_string(attempt) + " of " + std::to_string(attemptsPerFile) +
                " failed: " + outcome.error().text());
        // A file in use, a full disk or a cancelled run is final; anything else gets its three attempts,
        // a definite answer too: mid-upload a 404 or a wrong copy can be right a moment later.
        if (outcome.error().kind() == ErrorKind::Final) break;
        if (!ctx.done()) RetryWait(std::chrono::seconds(attempt));
    }
    if (!outcome && ctx.err()) return fail(*ctx.err());  // a cancelled run says so, not which file it was in
    if (!outcome) return fail(fileFailure(rel, outcome.error()));
    return outcome;
}

}  // namespace runegate
