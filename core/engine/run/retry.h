#pragma once
// Where a game file's retry is decided: up to three attempts, with a wait of 1 second after
// the first failure and 2 after the second, unless a failure is final (ErrorKind::Final: a
// file in use, a full disk, a cancelled run). No wait follows the last attempt: it would only
// delay the failure and the cancelling of the files after it.

#include <chrono>
#include <functional>
#include <string>

#include "core/engine/transport/transport.h"

namespace runegate {

inline constexpr int attemptsPerFile = 3;

using RetryWaitFn = std::function<void(std::chrono::seconds)>;

// attempt(), up to attemptsPerFile times, each failure logged through transport; a failure
// names the file at rel, a cancelled run says so instead.
Status withRetries(const Context& ctx, const std::string& rel, const std::function<Status()>& attempt,
                   const RetryWaitFn& wait, const Transport& transport);

}  // namespace runegate
