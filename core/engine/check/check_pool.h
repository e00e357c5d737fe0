#pragma once
// Examines files on several threads while one thread hands them out and takes the outcomes
// back in the order it handed them out. The hand-out thread keeps everything that must stay
// in order (reports, the cache); the pool only hashes.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "core/engine/check/file_check.h"

namespace runegate {

class CheckPool {
public:
    using Job = std::function<FileCheck()>;

    explicit CheckPool(std::size_t threads);
    // Lets the running jobs finish and drops those not started.
    ~CheckPool();
    CheckPool(const CheckPool&) = delete;
    CheckPool& operator=(const CheckPool&) = delete;

    // Queues a job; its outcome is the next one that take() returns after those queued before.
    void give(Job job);
    // Waits for the oldest outcome not taken yet. Only after a give().
    FileCheck take();

private:
    void work();

    std::mutex mu_;
    std::condition_variable changed_;
    std::deque<std::pair<std::size_t, Job>> queue_;
    std::deque<std::optional<FileCheck>> outcomes_;  // by hand-out number, from taken_ on
    std::size_t given_ = 0;
    std::size_t taken_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace runegate
