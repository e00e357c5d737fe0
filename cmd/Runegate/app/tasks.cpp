/*
 * Supplies the default task starter, which moves each task into a detached thread.
 */
#include "cmd/Runegate/app/tasks.h"

#include <thread>

namespace runegate {

std::function<void(std::function<void()>)> startTask = [](std::function<void()> task) {
    std::thread(std::move(task)).detach();
};

}  // namespace runegate
