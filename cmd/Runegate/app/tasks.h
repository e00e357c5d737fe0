#pragma once
// How the launcher starts its background tasks (update runs, news, status, clean-up).

#include <functional>

namespace runegate {

// Runs task on a thread of its own that nobody waits for: the process ends under it.
// Replaceable so that tests can keep and join the tasks they cause.
extern std::function<void(std::function<void()>)> startTask;

}  // namespace runegate
