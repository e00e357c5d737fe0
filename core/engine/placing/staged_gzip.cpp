/*
 * Keeps a compressed download on disk and picks it up again at a member boundary. resumeAt() opens
 * and trims the file, Prefix replays the kept bytes, and append() adds new ones. They share file_
 * and its one position: resumeAt() leaves it at 0, and reading the prefix to its end brings it to
 * where append() must write.
 */
#include "core/engine/placing/staged_gzip.h"

#include "core/platform/gzip_members.h"

namespace runegate {

namespace {

constexpr const char* stagedName = "gzip";

}  // namespace

StagedGzip::StagedGzip(const std::string& root, const std::string& fileHash, StagingRoom& room)
    : root_(joinPath(root, stagingFolderName)), folder_(joinPath(root_, fileHash)), path_(joinPath(folder_, stagedName)),
      room_(room) {}

std::int64_t StagedGzip::resumeAt() {
    // Counted from the disk before the file changes: the room then follows every change.
    (void)room_.take(root_, 0);
    if (!makeDirs(folder_)) return 0;
    auto file = File::openUpdate(path_, 0644);
    if (!file) return 0;
    file_ = std::move(*file);
    auto staged = statPath(path_);
    const std::int64_t before = staged ? staged->size : 0;
    // A damaged or cut member, and whatever follows it, is fetched again.
    auto whole = wholeMembersEnd(*file_);
    const std::int64_t keep = whole ? *whole : 0;
    if (!file_->truncate(keep) || !file_->seek(0)) {
        stop();
        return 0;
    }
    // With 1000 bytes found and whole members ending at 700, 300 go back to the room.
    room_.give(before - keep);
    size_ = keep;
    return keep;
}

void StagedGzip::restart() {
    if (!file_) return;
    if (!file_->truncate(0) || !file_->seek(0)) return stop();
    room_.give(size_);
    size_ = 0;
}

Result<std::size_t> StagedGzip::Prefix::read(std::span<char> buffer) {
    const std::int64_t left = owner_.size_ - read_;
    if (left <= 0 || !owner_.file_) return std::size_t{0};
    auto n = owner_.file_->read(buffer.first(static_cast<std::size_t>(std::min<std::int64_t>(left, static_cast<std::int64_t>(buffer.size())))));
    if (!n) return n;
    // An end before size_ must fail, or the caller would take a shortened prefix for a complete
    // one.
    if (*n == 0) return fail("the staged download changed while it was read");
    read_ += static_cast<std::int64_t>(*n);
    return n;
}

void StagedGzip::append(std::span<const char> bytes) {
    if (!file_ || bytes.empty()) return;
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (!room_.take(root_, size)) return stop();
    if (!file_->write(bytes)) {
        room_.give(size);
        return stop();
    }
    size_ += size;
}

// Only closes the file: size_ stays, so clear() can still give those bytes back.
void StagedGzip::stop() { file_.reset(); }

void StagedGzip::clear() {
    file_.reset();
    (void)removeTree(folder_);
    room_.give(size_);
    size_ = 0;
}

}  // namespace runegate
