#pragma once
// The checking phase's window: files go to the check pool in manifest order and their
// outcomes come back in that order, so that the cache entries and the list of files to fetch
// are what one thread would make while the hashing runs on every core. Outcomes known at
// hand-out (a file the cache vouches for) wait their turn in the same line.
//
// The hand-out runs ahead of the outcomes taken back by a window wide enough that one thread
// goes on through small files while another hashes a big one (a window of a few files left a
// core idle behind every big file), and bounded in bytes so that the reports lead the hashing
// by a moment only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "core/engine/check/check_pool.h"
#include "core/engine/check/file_check.h"

namespace runegate {

class OrderedChecks {
public:
    // Hears each file's outcome, in hand-out order, on the thread that hands out.
    using TakeFn = std::function<void(std::size_t file, FileCheck check)>;

    // threads: examinations at once; with one, each runs on the hand-out thread.
    OrderedChecks(unsigned threads, TakeFn take);

    // File's outcome, known without a look.
    void settled(std::size_t file, FileCheck check);
    // File examined by job (on the pool); size weighs it in the window.
    void examine(std::size_t file, std::int64_t size, CheckPool::Job job);
    // Takes every outcome not yet taken.
    void finish();

private:
    void takeOldest();
    // Those settled already, and the oldest once the window is full.
    void takeDue();

    static constexpr std::int64_t windowBytes = std::int64_t{32} << 20;

    unsigned threads_;
    std::size_t window_;
    TakeFn take_;
    std::optional<CheckPool> pool_;  // made for the first file to examine: a warm check needs none
    std::int64_t aheadBytes_ = 0;    // weights of the files on the pool whose outcome is not taken
    // Files whose outcome is not taken yet, with it where it is known already.
    std::deque<std::pair<std::size_t, std::optional<FileCheck>>> waiting_;
    std::deque<std::int64_t> weights_;  // of the files in waiting_ that are on the pool, in order
};

}  // namespace runegate
