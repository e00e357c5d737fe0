/*
 * Workers run the queued jobs without holding the lock and put each result in the slot of its
 * hand-out number, so take() returns results in hand-out order whichever job ends first. mu_
 * guards the queue, the slots and the counters.
 */
#include "core/engine/check/check_pool.h"

namespace runegate {

CheckPool::CheckPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { work(); });
}

CheckPool::~CheckPool() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
        queue_.clear();
    }
    jobReady_.notify_all();
    for (auto& t : threads_) t.join();
}

void CheckPool::give(Job job) {
    {
        std::lock_guard lock(mu_);
        queue_.emplace_back(given_++, std::move(job));
        // The empty slot is made under the same lock as the queue entry, so it exists before a
        // worker can finish the job.
        outcomes_.emplace_back();
    }
    jobReady_.notify_one();
}

std::vector<FileCheck> CheckPool::take() {
    std::unique_lock lock(mu_);
    taking_ = true;
    oldestReady_.wait(lock, [this] { return outcomes_.front().has_value(); });
    taking_ = false;
    std::vector<FileCheck> outcome = std::move(*outcomes_.front());
    outcomes_.pop_front();
    ++taken_;
    return outcome;
}

void CheckPool::work() {
    std::unique_lock lock(mu_);
    for (;;) {
        jobReady_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        auto [number, job] = std::move(queue_.front());
        queue_.pop_front();
        lock.unlock();
        std::vector<FileCheck> outcome = job();
        lock.lock();
        // The front slot belongs to job taken_: with 3 taken, job 5 fills slot 2.
        outcomes_[number - taken_] = std::move(outcome);
        // Only the oldest outcome lets take() go on.
        if (taking_ && number == taken_) oldestReady_.notify_one();
    }
}

}  // namespace runegate
