#pragma once
// The checking phase's window: files go to the check pool in manifest order and their
// outcomes come back in that order, so that the cache entries and the list of files to fetch
// are what one thread would make while the hashing runs on every core. Outcomes known at
// hand-out (a file the cache vouches for) wait their turn in the same line.
//
// The hand-out runs ahead of the outcomes taken back by a window wide enough that one thread
// goes on through small files while another hashes a big one (a window of a few files left a
// core idle behind every big file), and bounded in bytes so that the reports lead the hashing
// by a moment only. The bytes grow with the threads: a bound of 32 MiB in all, a moment for
// two cores, is a few big files for fifteen, and the other threads waited behind them.
//
// Files go to the pool in runs (up to 1 MiB or 64 files; a bigger file alone): handing out
// and waking a thread for every small file took the hand-out thread longer than the pool
// took to hash them, and the other cores waited for it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/engine/check/check_pool.h"
#include "core/engine/check/file_check.h"

namespace runegate {

class OrderedChecks {
public:
    // Hears each file's outcome, in hand-out order, on the thread that hands out.
    using TakeFn = std::function<void(std::size_t file, FileCheck check)>;
    // Examines one file, on any thread.
    using ExamineFn = std::function<FileCheck()>;

    // threads: examinations at once; with one, each runs on the hand-out thread.
    OrderedChecks(unsigned threads, TakeFn take);

    // File's outcome, known without a look.
    void settled(std::size_t file, FileCheck check);
    // File examined by job (on the pool); size weighs it in the window.
    void examine(std::size_t file, std::int64_t size, ExamineFn job);
    // Takes every outcome not yet taken.
    void finish();

private:
    void takeOldest();
    // Those settled already, and the oldest once the window is full.
    void takeDue();
    // The run gathered so far, to the pool.
    void giveRun();
    // The next outcome of the pool's runs, in hand-out order.
    FileCheck nextExamined();

    static constexpr std::int64_t windowBytesPerThread = std::int64_t{16} << 20;
    static constexpr std::int64_t runBytes = std::int64_t{1} << 20;
    static constexpr std::size_t runFiles = 64;

    unsigned threads_;
    std::size_t window_;
    std::int64_t windowBytes_;
    TakeFn take_;
    std::optional<CheckPool> pool_;  // made for the first file to examine: a warm check needs none
    std::int64_t aheadBytes_ = 0;    // weights of the files on the pool whose outcome is not taken
    // Files whose outcome is not taken yet, with it where it is known already.
    std::deque<std::pair<std::size_t, std::optional<FileCheck>>> waiting_;
    std::deque<std::int64_t> weights_;  // of the files in waiting_ that are on the pool, in order
    std::vector<ExamineFn> run_;         // gathered for the pool's next job
    std::int64_t runWeight_ = 0;
    std::vector<FileCheck> examined_;    // the oldest run taken back, from nextExamined_ on
    std::size_t nextExamined_ = 0;
};

}  // namespace runegate
