#pragma once
// Examines files on several threads while one thread hands them out and takes the outcomes
// back in the order it handed them out. The hand-out thread keeps everything that must stay
// in order (reports, the cache); the pool only hashes. A job examines a run of files, so that
// small files cost the hand-out thread one hand-out per run, not one per file.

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
    // The outcomes of a run of files, in order.
    using Job = std::function<std::vector<FileCheck>()>;

    explicit CheckPool(std::size_t threads);
    // Lets the running jobs finish and drops those not started.
    ~CheckPool();
    CheckPool(const CheckPool&) = delete;
    CheckPool& operator=(const CheckPool&) = delete;

    // Queues a job; its outcome is the next one that take() returns after those queued before.
    void give(Job job);
    // Waits for the oldest job's outcomes not taken yet. Only after a give().
    std::vector<FileCheck> take();

private:
    void work();

    // One condition for the workers and one for the taker, each woken only when it has
    // something to do: waking every thread on every change kept the cores in the scheduler
    // (13 wake-ups a file on 15 threads).
    std::mutex mu_;
    std::condition_variable jobReady_;      // a worker waits here for a job
    std::condition_variable oldestReady_;   // take() waits here for the oldest outcome
    std::deque<std::pair<std::size_t, Job>> queue_;
    std::deque<std::optional<std::vector<FileCheck>>> outcomes_;  // by hand-out number, from taken_ on
    std::size_t given_ = 0;
    std::size_t taken_ = 0;
    bool taking_ = false;  // take() waits
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace runegate
