/*
 * Keeps a line of files in hand-out order and passes each outcome to take_ only when its file
 * reaches the front. Files to examine are gathered into runs for the pool, while settled ones just
 * wait in the line. Both end in takeDue(), which empties the front as far as it may; finish() must
 * be called to take the rest.
 */
#include "core/engine/check/ordered_checks.h"

#include <algorithm>

namespace runegate {

// With 4 threads the window is 1024 files and 64 MiB; 0 threads count as one.
OrderedChecks::OrderedChecks(unsigned threads, TakeFn take)
    : threads_(std::max(1u, threads)), window_(256 * std::size_t{threads_}),
      windowBytes_(windowBytesPerThread * threads_), take_(std::move(take)) {}

void OrderedChecks::settled(std::size_t file, FileCheck check) {
    waiting_.emplace_back(file, std::move(check));
    takeDue();
}

void OrderedChecks::examine(std::size_t file, std::int64_t size, ExamineFn job) {
    if (threads_ == 1) return settled(file, job());
    const std::int64_t weight = std::clamp<std::int64_t>(size, 0, windowBytes_);  // no overflow
    if (weight >= runBytes) giveRun();  // a big file goes alone, not after the small ones
    run_.push_back(std::move(job));
    runWeight_ += weight;
    if (runWeight_ >= runBytes || run_.size() >= runFiles) giveRun();
    waiting_.emplace_back(file, std::nullopt);
    // One weight for each unsettled entry in waiting_, in the same order, so takeOldest() can pop
    // both together.
    weights_.push_back(weight);
    aheadBytes_ += weight;
    takeDue();
}

void OrderedChecks::finish() {
    while (!waiting_.empty()) takeOldest();
}

void OrderedChecks::giveRun() {
    if (run_.empty()) return;
    if (!pool_) pool_.emplace(threads_);
    pool_->give([run = std::move(run_)] {
        std::vector<FileCheck> outcomes;
        outcomes.reserve(run.size());
        for (const auto& job : run) outcomes.push_back(job());
        return outcomes;
    });
    // A moved-from vector has no guaranteed content, so it is emptied before the next run.
    run_.clear();
    runWeight_ = 0;
}

FileCheck OrderedChecks::nextExamined() {
    // Runs come back in hand-out order, so the next outcome belongs to the oldest unsettled file.
    if (nextExamined_ == examined_.size()) {
        // Before the wait: the oldest may be in the run gathered, and idle threads could take it.
        giveRun();
        examined_ = pool_->take();
        nextExamined_ = 0;
    }
    return std::move(examined_[nextExamined_++]);
}

void OrderedChecks::takeOldest() {
    auto [file, settled] = std::move(waiting_.front());
    waiting_.pop_front();
    if (!settled) {
        aheadBytes_ -= weights_.front();
        weights_.pop_front();
    }
    take_(file, settled ? std::move(*settled) : nextExamined());
}

void OrderedChecks::takeDue() {
    while (!waiting_.empty() &&
           (waiting_.front().second || waiting_.size() >= window_ || aheadBytes_ > windowBytes_))
        takeOldest();
}

}  // namespace runegate
