#pragma once
// What the workers of a run's download phase share: the files to fetch in manifest order,
// the work items they are handed out in, which files are in flight, in place or failed, and
// the bytes each one's current attempt has received. Every report is made under the board's
// one lock and names the first file in manifest order that is not finished yet, so that the
// reports read as one run's whatever the number of workers.
//
// A work item is one file, or a group of files fetched together (the members of one bundle
// run): one worker and one request either way. Items are handed out in the manifest order of
// their first file. What a group does not finish goes back on the board as items of one file.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/progress/sync_result.h"
#include "core/platform/context.h"

namespace runegate {

class DownloadBoard {
public:
    static constexpr std::size_t single = std::numeric_limits<std::size_t>::max();
    struct Job {
        std::size_t id;
        std::size_t group;               // index into the board's groups, or single
        std::vector<std::size_t> files;  // in manifest order
        Context ctx;  // the run's, cancelled on its own when a file before the job's has failed
    };
    using ReportFn =
        std::function<void(std::size_t file, std::int64_t fileDone, std::int64_t fileTotal, std::int64_t allDone)>;

    // names: each file's canonical path; sizes: the bytes each is expected to transfer.
    // groups: files handed out together, each in manifest order, no file in two; a group's
    // files share no name with any other file (two downloads would share a temporary file).
    // Every other file is an item of its own. names and sizes must outlive the board.
    DownloadBoard(const Context& ctx, const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes,
                  std::vector<std::vector<std::size_t>> groups, ReportFn report);

    // The next item in manifest order, or nothing once none is left to hand out: all are
    // handed out and no job in flight can give files back, or every file before the first
    // failed one is handed out. Waits while a file of the same name is in flight.
    std::optional<Job> take();
    // File i begins an attempt: the bytes of its earlier attempts no longer count.
    void restart(std::size_t i);
    // File i's current attempt will transfer total bytes instead (the chunk store's way, or the
    // gzip copy again after it), counted from nothing.
    void plan(std::size_t i, std::int64_t total);
    // n more bytes of file i's current attempt have arrived.
    void received(std::size_t i, std::int64_t n);
    // File i is in place, or failed with outcome's error. A failure hands out no files after
    // it and cancels the jobs in flight whose first unfinished file comes after it.
    void finish(std::size_t i, const Status& outcome);
    // File i of a group is to be fetched on its own: it goes back on the board as an item.
    void giveBack(std::size_t i);
    // The job is over: the files it did not finish go back on the board as items of their own.
    void release(const Job& job);
    // Reports where the run stands though no byte came: while transfers stall, the rate shown
    // still falls.
    void tick();

    // Once every worker has returned: how many files were put in place and, if any failed,
    // the error of the first one in manifest order.
    SyncResult result() const;
    // Whether file i is in place.
    bool placed(std::size_t i) const;

private:
    enum class State { waiting, running, placed, failed };
    struct Slot {
        State state = State::waiting;
        std::int64_t received = 0;
        std::int64_t total = 0;  // what the file bar shows as the file's size
        std::optional<Error> error;
    };
    struct InFlight {
        std::size_t group;
        std::vector<std::size_t> files;
        Context ctx;
    };

    struct Report {
        std::size_t file;
        std::int64_t fileDone, fileTotal, allDone;
    };

    std::optional<std::size_t> nextItem() const;
    bool blocked(std::size_t first, std::size_t group) const;
    Job start(std::size_t first, std::size_t group);
    void cancelAfter(std::size_t failed);
    // Queues a report; a report on the same file still waiting is replaced by it.
    void queue(const Report& report);
    // Hands the queued reports to report_ in order, the lock released around each call, unless
    // another worker is doing so already (it takes these too).
    void deliver(std::unique_lock<std::mutex>& lock);
    std::int64_t allDone();
    void forget(Slot& slot);
    void putBack(std::size_t i);
    void advanceHead(std::size_t justFinished);

    Context ctx_;
    const std::vector<std::string>& names_;
    const std::vector<std::int64_t>& sizes_;
    std::vector<std::vector<std::size_t>> groups_;
    ReportFn report_;

    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::vector<Slot> slots_;
    std::map<std::size_t, std::size_t> pending_;  // items not handed out: first file -> group (or single)
    std::map<std::size_t, InFlight> inFlight_;     // jobs by an id of their own
    std::size_t nextJob_ = 0;
    std::size_t stopAt_;                // the first failed file; every file when none has failed
    std::size_t head_ = 0;              // the first file not finished: the one reported
    std::int64_t placedBytes_ = 0;      // the expected sizes of the files in place
    std::int64_t runningBytes_ = 0;     // received by the current attempts in flight
    std::int64_t shownAll_ = 0;         // the most the overall bar has shown: it never goes back
    int placed_ = 0;
    std::deque<Report> reports_;  // made, not yet handed to report_
    bool delivering_ = false;     // a worker is handing reports to report_
};

}  // namespace runegate
