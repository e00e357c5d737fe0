// The parts of FolderLock that are the same on every platform: waiting, and reading the
// holder's process id back.

#include <algorithm>
#include <charconv>
#include <thread>

#include "core/platform/folder_lock.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

// How soon a waiting run notices that the lock is free, or that its context is done. The
// systems' own blocking waits can't be cancelled, so waiting is a series of tries.
constexpr auto retryPause = std::chrono::milliseconds(100);

}  // namespace

const Error& errFolderLocked() {
    static const Error locked("another run holds the lock");
    return locked;
}

Result<FolderLock> FolderLock::acquire(const Context& ctx, const std::string& gameFolder) {
    for (;;) {
        auto lock = tryAcquire(gameFolder);
        if (lock || !lock.error().is(errFolderLocked())) return lock;
        if (auto err = ctx.err()) return fail(Error::wrap(gameFolder + ": ", *err));
        auto pause = std::chrono::duration_cast<Context::Clock::duration>(retryPause);
        if (auto deadline = ctx.deadline()) pause = std::min(pause, *deadline - Context::Clock::now());
        if (pause.count() > 0) std::this_thread::sleep_for(pause);
    }
}

std::optional<std::uint32_t> FolderLock::holder(const std::string& gameFolder) {
    auto file = File::openRead(joinPath(gameFolder, lockFileName));
    if (!file) return std::nullopt;
    char text[16];
    auto n = file->read(text);
    if (!n) return std::nullopt;
    // "<id>\n": a line without its end is a record still being written.
    const char* end = text + *n;
    std::uint32_t id = 0;
    auto [last, ec] = std::from_chars(text, end, id);
    if (ec != std::errc() || last == text || last == end || *last != '\n') return std::nullopt;
    return id;
}

}  // namespace runegate
