/*
 * Hands files to download workers in order and merges their progress into one stream of reports. A
 * worker takes a job, counts its bytes in, resets the count when an attempt begins afresh, and
 * must close the job with finish, which wakes the workers waiting in take. Slots and totals change
 * under mu_, where reports are also queued.
 */
#include "core/engine/download_board.h"

#include <algorithm>

#include "core/engine/add_sizes.h"
#include "core/platform/fs.h"

namespace runegate {

DownloadBoard::DownloadBoard(const Context& ctx, const std::vector<std::string>& names,
                             const std::vector<std::int64_t>& sizes, ReportFn report)
    : ctx_(ctx), names_(names), sizes_(sizes), report_(std::move(report)), slots_(names.size()) {
    for (std::size_t i = 0; i < slots_.size(); ++i) slots_[i].total = sizes[i];
}

std::optional<DownloadBoard::Job> DownloadBoard::take() {
    std::unique_lock lock(mu_);
    // The end test comes before nameInFlight, which would otherwise index names_ past its end.
    finished_.wait(lock, [&] { return stopped_ || next_ == slots_.size() || !nameInFlight(next_); });
    if (stopped_ || next_ == slots_.size()) return std::nullopt;
    std::size_t i = next_++;
    Slot& slot = slots_[i];
    slot.state = State::running;
    slot.ctx = ctx_.withCancel();
    running_.push_back(i);
    return Job{i, *slot.ctx};
}

bool DownloadBoard::nameInFlight(std::size_t i) const {
    return std::ranges::any_of(running_, [&](std::size_t k) { return sameFileName(names_[k], names_[i]); });
}

// The files in place and the bytes in flight; while an attempt that started over (or a file
// taken the other way, in more or fewer bytes) makes up what it lost, the bar holds.
std::int64_t DownloadBoard::allDone() {
    // With 100 bytes placed and 50 running, 150 is shown; a restart drops the sum to 100, yet 150
    // stays until the sum passes it.
    shownAll_ = std::max(shownAll_, addSizes(placedBytes_, runningBytes_));
    return shownAll_;
}

void DownloadBoard::forget(Slot& slot) {
    runningBytes_ -= slot.received;
    slot.received = 0;
}

void DownloadBoard::restart(std::size_t i) {
    std::lock_guard lock(mu_);
    forget(slots_[i]);
    slots_[i].total = sizes_[i];
}

void DownloadBoard::plan(std::size_t i, std::int64_t total) {
    std::lock_guard lock(mu_);
    forget(slots_[i]);
    slots_[i].total = total;
}

void DownloadBoard::received(std::size_t i, std::int64_t n) {
    std::unique_lock lock(mu_);
    slots_[i].received += n;
    runningBytes_ += n;
    // Names head_ rather than i: bytes of a later file move only the overall figure.
    queue({head_, slots_[head_].received, slots_[head_].total, allDone()});
    deliver(lock);
}

void DownloadBoard::queue(const Report& report) {
    if (!reports_.empty() && reports_.back().file == report.file)
        reports_.back() = report;
    else
        reports_.push_back(report);
}

void DownloadBoard::deliver(std::unique_lock<std::mutex>& lock) {
    // Leaving early strands no report: the delivering worker tests the queue again under the lock
    // before it clears delivering_.
    if (delivering_) return;
    delivering_ = true;
    while (!reports_.empty()) {
        const Report r = reports_.front();
        reports_.pop_front();
        lock.unlock();
        report_(r.file, r.fileDone, r.fileTotal, r.allDone);
        lock.lock();
    }
    delivering_ = false;
}

void DownloadBoard::finish(std::size_t i, const Status& outcome) {
    std::unique_lock lock(mu_);
    Slot& slot = slots_[i];
    std::erase(running_, i);
    forget(slot);
    if (outcome) {
        slot.state = State::placed;
        // Counts the expected size, whatever plan set: a file of 100 patched with 30 received
        // takes 30 off the running bytes and adds 100 here.
        placedBytes_ = addSizes(placedBytes_, sizes_[i]);
        ++placed_;
    } else {
        slot.state = State::failed;
        slot.error = outcome.error();
        stopped_ = true;
        // Earlier files run on, since one of them may still fail and its error would then be the
        // one result gives.
        for (std::size_t k : running_)
            if (k > i) slots_[k].ctx->cancel();
    }
    slot.ctx.reset();
    advanceHead(i);
    finished_.notify_all();
    deliver(lock);
}

// Past the files that are finished: each one in place that finished while an earlier file
// was still coming gets its report now, and so does a file in flight that becomes the head.
void DownloadBoard::advanceHead(std::size_t justFinished) {
    // If 0 finishes while 1 is placed and 2 is running, 1 is reported full, 2 with its bytes so
    // far, and head_ stops at 2. A failed file is passed without a report.
    const std::size_t before = head_;
    const std::int64_t all = allDone();
    for (; head_ < slots_.size(); ++head_) {
        const Slot& slot = slots_[head_];
        if (slot.state == State::placed && head_ != justFinished) queue({head_, slot.total, slot.total, all});
        if (slot.state == State::running && head_ != before) queue({head_, slot.received, slot.total, all});
        if (slot.state == State::running || slot.state == State::waiting) break;
    }
}

SyncResult DownloadBoard::result() const {
    std::lock_guard lock(mu_);
    for (const Slot& slot : slots_)
        if (slot.error) return {placed_, *slot.error};
    return {placed_, std::nullopt};
}

}  // namespace runegate
