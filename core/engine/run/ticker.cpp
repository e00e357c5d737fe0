/*
 * Calls the task from a jthread that waits on a condition variable between calls: the first call
 * comes one interval after construction, and a stop request cuts the wait short.
 */
#include "core/engine/run/ticker.h"

#include <condition_variable>
#include <mutex>

namespace runegate {

Ticker::Ticker(std::chrono::milliseconds interval, std::function<void()> task)
    : thread_([interval, task = std::move(task)](std::stop_token stop) {
          std::mutex mu;
          std::condition_variable_any woken;  // by the stop request alone
          std::unique_lock lock(mu);
          while (!woken.wait_for(lock, stop, interval, [&] { return stop.stop_requested(); })) task();
      }) {}

}  // namespace runegate
