/*
 * Loads chunks ahead of the thread that consumes them. Helpers claim indexes in order under the
 * lock, load outside it and leave each result in a map by index, from which the consumer picks the
 * next one in order.
 */
#include "core/engine/chunk_prefetch.h"

namespace runegate {

ChunkPrefetch::ChunkPrefetch(LoadFn load, std::vector<ChunkRef> wanted, unsigned helpers)
    : load_(std::move(load)), wanted_(std::move(wanted)), ahead_(std::size_t{helpers} + 2) {
    for (unsigned k = 0; k < helpers && k < wanted_.size(); ++k) helpers_.emplace_back([this] { help(); });
}

ChunkPrefetch::~ChunkPrefetch() {
    {
        std::lock_guard lock(mu_);
        stopping_ = true;
    }
    changed_.notify_all();
}

Result<std::string> ChunkPrefetch::next() {
    if (helpers_.empty()) return load_(wanted_[taken_++]);
    std::unique_lock lock(mu_);
    // After an error the caller must stop asking: later chunks may not have been started, and this
    // wait would not end.
    changed_.wait(lock, [&] { return ready_.contains(taken_); });
    auto found = ready_.find(taken_);
    Result<std::string> chunk = std::move(found->second);
    ready_.erase(found);
    ++taken_;
    changed_.notify_all();
    return chunk;
}

void ChunkPrefetch::help() {
    std::unique_lock lock(mu_);
    for (;;) {
        // With 2 helpers ahead_ is 4: chunks 0 to 3 may start at once, and chunk 4 waits until
        // next() hands out chunk 0.
        changed_.wait(lock, [&] { return stopping_ || started_ == wanted_.size() || started_ < taken_ + ahead_; });
        if (stopping_ || started_ == wanted_.size()) return;
        const std::size_t i = started_++;
        lock.unlock();
        Result<std::string> chunk = load_(wanted_[i]);
        lock.lock();
        // A failed chunk ends the file's way through the store: nothing after it is started.
        if (!chunk) stopping_ = true;
        // A failure is stored like a chunk, so that next() returns it in its turn.
        ready_.emplace(i, std::move(chunk));
        changed_.notify_all();
    }
}

}  // namespace runegate
