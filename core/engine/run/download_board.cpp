#include "core/engine/run/download_board.h"

#include <algorithm>

#include "core/engine/progress/add_sizes.h"
#include "core/platform/fs.h"

namespace runegate {

DownloadBoard::DownloadBoard(const Context& ctx, const std::vector<std::string>& names,
                             const std::vector<std::int64_t>& sizes, std::vector<std::vector<std::size_t>> groups,
                             ReportFn report)
    : ctx_(ctx), names_(names), sizes_(sizes), groups_(std::move(groups)), report_(std::move(report)),
      slots_(names.size()), stopAt_(names.size()) {
    std::vector<bool> grouped(slots_.size());
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        pending_.emplace(groups_[g].front(), g);
        for (std::size_t i : groups_[g]) grouped[i] = true;
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        slots_[i].total = sizes[i];
        if (!grouped[i]) pending_.emplace(i, single);
    }
}

std::optional<DownloadBoard::Job> DownloadBoard::take() {
    std::unique_lock lock(mu_);
    for (;;) {
        auto first = nextItem();
        if (first && !blocked(*first, pending_.at(*first))) return start(*first, pending_.at(*first));
        // A job in flight may still give files back.
        if (!first && inFlight_.empty()) return std::nullopt;
        changed_.wait(lock);
    }
}

std::optional<std::size_t> DownloadBoard::nextItem() const {
    if (pending_.empty() || pending_.begin()->first >= stopAt_) return std::nullopt;
    return pending_.begin()->first;
}

// Only a file on its own can share its name with another: groups hold none such.
bool DownloadBoard::blocked(std::size_t first, std::size_t group) const {
    if (group != single) return false;
    for (const auto& [id, job] : inFlight_) {
        if (job.group != single) continue;
        const std::size_t k = job.files.front();
        if (slots_[k].state == State::running && sameFileName(names_[k], names_[first])) return true;
    }
    return false;
}

DownloadBoard::Job DownloadBoard::start(std::size_t first, std::size_t group) {
    pending_.erase(first);
    std::vector<std::size_t> files = group == single ? std::vector<std::size_t>{first} : groups_[group];
    for (std::size_t i : files) slots_[i].state = State::running;
    const std::size_t id = nextJob_++;
    Context ctx = ctx_.withCancel();
    inFlight_.emplace(id, InFlight{group, files, ctx});
    return Job{id, group, std::move(files), std::move(ctx)};
}

// Jobs whose first unfinished file comes after the failed one are cancelled; one still at an
// earlier file goes on, and is cancelled here again once it moves past.
void DownloadBoard::cancelAfter(std::size_t failed) {
    for (auto& [id, job] : inFlight_) {
        auto first = std::ranges::find_if(job.files, [&](std::size_t k) { return slots_[k].state == State::running; });
        if (first != job.files.end() && *first > failed) job.ctx.cancel();
    }
}

// The files in place and the bytes in flight; while an attempt that started over (or a file
// taken the other way, in more or fewer bytes) makes up what it lost, the bar holds.
std::int64_t DownloadBoard::allDone() {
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
    forget(slot);
    if (outcome) {
        slot.state = State::placed;
        placedBytes_ = addSizes(placedBytes_, sizes_[i]);
        ++placed_;
    } else {
        slot.state = State::failed;
        slot.error = outcome.error();
        stopAt_ = std::min(stopAt_, i);
    }
    if (stopAt_ < slots_.size()) cancelAfter(stopAt_);
    advanceHead(i);
    changed_.notify_all();
    deliver(lock);
}

// A file back on the board starts afresh: what its attempt in the group received no longer counts.
void DownloadBoard::putBack(std::size_t i) {
    Slot& slot = slots_[i];
    forget(slot);
    slot.total = sizes_[i];
    slot.state = State::waiting;
    pending_.emplace(i, single);
}

void DownloadBoard::giveBack(std::size_t i) {
    std::lock_guard lock(mu_);
    for (auto& [id, job] : inFlight_) std::erase(job.files, i);
    putBack(i);
    if (stopAt_ < slots_.size()) cancelAfter(stopAt_);
    changed_.notify_all();
}

void DownloadBoard::release(const Job& done) {
    std::lock_guard lock(mu_);
    auto job = inFlight_.find(done.id);
    for (std::size_t i : job->second.files)
        if (slots_[i].state == State::running) putBack(i);
    inFlight_.erase(job);
    changed_.notify_all();
}

// Past the files that are finished: each one in place that finished while an earlier file
// was still coming gets its report now, and so does a file in flight that becomes the head.
void DownloadBoard::advanceHead(std::size_t justFinished) {
    const std::size_t before = head_;
    const std::int64_t all = allDone();
    for (; head_ < slots_.size(); ++head_) {
        const Slot& slot = slots_[head_];
        if (slot.state == State::placed && head_ != justFinished) queue({head_, slot.total, slot.total, all});
        if (slot.state == State::running && head_ != before) queue({head_, slot.received, slot.total, all});
        if (slot.state == State::running || slot.state == State::waiting) break;
    }
}

void DownloadBoard::tick() {
    std::unique_lock lock(mu_);
    if (head_ >= slots_.size()) return;
    queue({head_, slots_[head_].received, slots_[head_].total, allDone()});
    deliver(lock);
}

bool DownloadBoard::placed(std::size_t i) const {
    std::lock_guard lock(mu_);
    return slots_[i].state == State::placed;
}

SyncResult DownloadBoard::result() const {
    std::lock_guard lock(mu_);
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].error) return {placed_, *slots_[i].error, names_[i]};
    return {placed_, std::nullopt};
}

}  // namespace runegate
