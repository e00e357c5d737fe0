#include "core/engine/run/retry.h"

#include "core/engine/fetch/file_failure.h"

namespace runegate {

Status withRetries(const Context& ctx, const std::string& rel, const std::function<Status()>& attempt,
                   const RetryWaitFn& wait, const Transport& transport) {
    Status outcome;
    for (int n = 1; n <= attemptsPerFile; ++n) {
        if (auto err = ctx.err()) return fail(*err);
        outcome = attempt();
        if (outcome) break;
        if (!ctx.done())
            transport.log(clipped(rel) + ": attempt " + std::to_string(n) + " of " + std::to_string(attemptsPerFile) +
                          " failed: " + outcome.error().text());
        // A file in use, a full disk or a cancelled run is final; anything else gets its three attempts,
        // a definite answer too: mid-upload a 404 or a wrong copy can be right a moment later.
        if (outcome.error().kind() == ErrorKind::Final) break;
        if (!ctx.done() && n < attemptsPerFile) wait(std::chrono::seconds(n));
    }
    if (!outcome && ctx.err()) return fail(*ctx.err());  // a cancelled run says so, not which file it was in
    if (!outcome) return fail(fileFailure(rel, outcome.error()));
    return outcome;
}

}  // namespace runegate
