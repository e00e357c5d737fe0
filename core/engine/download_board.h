#pragma once
// What the workers of a run's download phase share: the files to fetch in manifest order,
// which of them are handed out, in flight, in place or failed, and the bytes each one's
// current attempt has received. Every report is made under the board's one lock and names
// the first file in manifest order that is not finished yet, so that the reports read as
// one run's whatever the number of workers; they are handed to the callback in that order,
// by one worker at a time and with no lock held, so that a slow callback holds up no hand-out.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/engine/engine.h"

namespace runegate {

class DownloadBoard {
public:
    struct Job {
        std::size_t index;
        Context ctx;  // the run's, cancelled on its own when an earlier file fails
    };
    using ReportFn =
        std::function<void(std::size_t file, std::int64_t fileDone, std::int64_t fileTotal, std::int64_t allDone)>;

    // names: each file's canonical path; sizes: the bytes each is expected to transfer.
    // Both must outlive the board.
    DownloadBoard(const Context& ctx, const std::vector<std::string>& names, const std::vector<std::int64_t>& sizes,
                  ReportFn report);

    // The next file in manifest order, or nothing once all are handed out or one has failed.
    // Waits while a file of the same name is in flight: two downloads would share its
    // temporary file.
    std::optional<Job> take();
    // File i begins an attempt: the bytes of its earlier attempts no longer count.
    void restart(std::size_t i);
    // File i's current attempt will transfer total bytes instead (the chunk store's way, or the
    // gzip copy again after it), counted from nothing.
    void plan(std::size_t i, std::int64_t total);
    // n more bytes of file i's current attempt have arrived.
    void received(std::size_t i, std::int64_t n);
    // File i is in place, or failed with outcome's error. A failure hands out no more files
    // and cancels those after it in manifest order that are in flight.
    void finish(std::size_t i, const Status& outcome);

    // Once every worker has returned: how many files were put in place and, if any failed,
    // the error of the first one in manifest order.
    SyncResult result() const;

private:
    enum class State { waiting, running, placed, failed };
    struct Slot {
        State state = State::waiting;
        std::int64_t received = 0;
        std::int64_t total = 0;  // what the file bar shows as the file's size
        std::optional<Context> ctx;
        std::optional<Error> error;
    };

    struct Report {
        std::size_t file;
        std::int64_t fileDone, fileTotal, allDone;
    };

    bool nameInFlight(std::size_t i) const;
    // Queues a report; a report on the same file still waiting is replaced by it.
    void queue(const Report& report);
    // Hands the queued reports to report_ in order, the lock released around each call, unless
    // another worker is doing so already (it takes these too).
    void deliver(std::unique_lock<std::mutex>& lock);
    std::int64_t allDone();
    void forget(Slot& slot);
    void advanceHead(std::size_t justFinished);

    Context ctx_;
    const std::vector<std::string>& names_;
    const std::vector<std::int64_t>& sizes_;
    ReportFn report_;

    mutable std::mutex mu_;
    std::condition_variable finished_;
    std::vector<Slot> slots_;
    std::vector<std::size_t> running_;  // indexes of the files in flight
    std::size_t next_ = 0;              // the next file to hand out
    std::size_t head_ = 0;              // the first file not finished: the one reported
    std::int64_t placedBytes_ = 0;      // the expected sizes of the files in place
    std::int64_t runningBytes_ = 0;     // received by the current attempts in flight
    std::int64_t shownAll_ = 0;         // the most the overall bar has shown: it never goes back
    int placed_ = 0;
    bool stopped_ = false;
    std::deque<Report> reports_;  // made, not yet handed to report_
    bool delivering_ = false;     // a worker is handing reports to report_
};

}  // namespace runegate
