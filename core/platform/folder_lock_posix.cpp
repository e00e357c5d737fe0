// FolderLock with flock(2). The lock belongs to the open file, so the kernel drops it when
// the process ends however it ends; the descriptor is close-on-exec so that no program
// started later can inherit it and keep the folder locked after this run.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "core/platform/folder_lock.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

std::unexpected<Error> lockFail(const std::string& path, int err) {
    return fail("lock " + path + ": " + std::strerror(err));
}

}  // namespace

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
}

FolderLock::~FolderLock() { release(); }

bool FolderLock::held() const { return fd_ >= 0; }

void FolderLock::release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

Result<FolderLock> FolderLock::tryAcquire(const std::string& gameFolder) {
    const std::string path = joinPath(gameFolder, lockFileName);
    if (path.find('\0') != std::string::npos) return lockFail(path, EINVAL);
    // O_NOFOLLOW: a planted link fails instead of creating or locking a file elsewhere;
    // O_NONBLOCK: a planted FIFO can't make the open wait.
    FolderLock lock;
    lock.fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (lock.fd_ < 0) return lockFail(path, errno);
    struct stat st {};
    if (::fstat(lock.fd_, &st) != 0) return lockFail(path, errno);
    if (!S_ISREG(st.st_mode)) return fail("lock " + path + ": not a regular file");
    if (::flock(lock.fd_, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return fail(Error::wrap(gameFolder + ": ", errFolderLocked()));
        return lockFail(path, errno);
    }
    if (auto ok = lock.recordHolder(); !ok) return fail(ok.error());
    return lock;
}

Status FolderLock::recordHolder() {
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd_, 0) != 0) return fail(std::string("record lock holder: ") + std::strerror(errno));
    if (::pwrite(fd_, text.data(), text.size(), 0) != static_cast<ssize_t>(text.size()))
        return fail(std::string("record lock holder: ") + std::strerror(errno));
    return {};
}

}  // namespace runegate
