#include "core/engine/check/ordered_checks.h"

#include <algorithm>

namespace runegate {

OrderedChecks::OrderedChecks(unsigned threads, TakeFn take)
    : threads_(std::max(1u, threads)), window_(256 * std::size_t{threads_}), take_(std::move(take)) {}

void OrderedChecks::settled(std::size_t file, FileCheck check) {
    waiting_.emplace_back(file, std::move(check));
    takeDue();
}

void OrderedChecks::examine(std::size_t file, std::int64_t size, CheckPool::Job job) {
    if (threads_ == 1) return settled(file, job());
    if (!pool_) pool_.emplace(threads_);
    pool_->give(std::move(job));
    const std::int64_t weight = std::clamp<std::int64_t>(size, 0, windowBytes);  // no overflow
    waiting_.emplace_back(file, std::nullopt);
    weights_.push_back(weight);
    aheadBytes_ += weight;
    takeDue();
}

void OrderedChecks::finish() {
    while (!waiting_.empty()) takeOldest();
}

void OrderedChecks::takeOldest() {
    auto [file, settled] = std::move(waiting_.front());
    waiting_.pop_front();
    if (!settled) {
        aheadBytes_ -= weights_.front();
        weights_.pop_front();
    }
    take_(file, settled ? std::move(*settled) : pool_->take());
}

void OrderedChecks::takeDue() {
    while (!waiting_.empty() &&
           (waiting_.front().second || waiting_.size() >= window_ || aheadBytes_ > windowBytes))
        takeOldest();
}

}  // namespace runegate
