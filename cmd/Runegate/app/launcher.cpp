/*
 * Defines the process-wide launcher with its working defaults for threads, clock and pauses.
 */
#include "cmd/Runegate/app/launcher.h"

#include <thread>

namespace runegate {

// Designated initializers must keep the order in which Launcher declares these members.
Launcher launcher{
    .startTask = [](std::function<void()> task) { std::thread(std::move(task)).detach(); },
    .clock = [] { return std::chrono::steady_clock::now(); },
    .statusPause = [](std::chrono::nanoseconds pause) { std::this_thread::sleep_for(pause); },
    .cleanupPause = [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); },
};

}  // namespace runegate
