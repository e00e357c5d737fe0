#pragma once
// One run per game folder. A FolderLock holds an exclusive lock on "Runegate.lock" in the game
// folder for as long as it lives. The system drops the lock when the holding process ends in
// any way, so a killed run never blocks the next one. The holder's process id is written into
// the file, so that another run can find it (the launcher brings that one's window forward).
// One implementation per platform: folder_lock_posix.cpp (flock), folder_lock_windows.cpp
// (LockFileEx); the waiting in folder_lock.cpp is shared.

#include <cstdint>
#include <optional>
#include <string>

#include "core/platform/context.h"
#include "core/platform/error.h"

namespace runegate {

inline constexpr const char* lockFileName = "Runegate.lock";

// The cause when another process (or another FolderLock of this one) holds the lock;
// recognised anywhere in a chain with Error::is.
const Error& errFolderLocked();

class FolderLock {
public:
    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    // Takes the lock without waiting. A link planted where the lock file should be is never
    // followed: that fails like any file that can't be opened.
    static Result<FolderLock> tryAcquire(const std::string& gameFolder);
    // Waits while another run holds the lock, until ctx is done (then ctx's error, wrapped).
    static Result<FolderLock> acquire(const Context& ctx, const std::string& gameFolder);

    // The process id the current holder wrote into the lock file; nothing when the file is
    // missing or holds no id (a holder that has only just taken the lock).
    static std::optional<std::uint32_t> holder(const std::string& gameFolder);

    bool held() const;
    // Lets the lock go now rather than at destruction.
    void release();

private:
    Status recordHolder();

#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
};

}  // namespace runegate
