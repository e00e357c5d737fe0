#pragma once
// What a player is told of a failure: what happened, in plain words, and what to do. Made
// from the error's fault, never from its text, which keeps the HTTP client's words,
// addresses and system paths for the log. The launcher and runegate-sync say the same.

#include <string>
#include <string_view>

#include "core/engine/progress/sync_result.h"
#include "core/platform/error.h"

namespace runegate {

// The status line when the update folder's manifest can't be had (a refusal aside).
inline constexpr std::string_view unreachableText = "Cannot reach the update server. You can still play.";

// The line beneath unreachableText: why the update address gave no manifest, and what to do.
std::string unreachableCause(const Error& error);

// A failed run as the launcher's window shows it.
struct FailureLines {
    std::string status;  // "Update failed: <file>: <what happened>"
    std::string detail;  // what to do; empty when status says it
};
FailureLines failureLines(const SyncResult& failed);

}  // namespace runegate
