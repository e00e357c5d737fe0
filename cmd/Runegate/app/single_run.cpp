/*
 * Uses the game folder's lock to settle which launcher runs there, and its recorded holder to find
 * the window to show instead.
 */
#include "cmd/Runegate/app/single_run.h"

#include <thread>

#include "cmd/Runegate/win32/bring_forward.h"

namespace runegate {

Result<FolderLock> claimGameFolder(const std::string& gameFolder, bool updated, std::chrono::milliseconds wait) {
    if (!updated) return FolderLock::tryAcquire(gameFolder);
    auto lock = FolderLock::acquire(Context::background().withTimeout(wait), gameFolder);
    // Past the wait, whoever holds the folder is another launcher: say so the usual way.
    if (!lock && lock.error().is(errDeadlineExceeded())) return FolderLock::tryAcquire(gameFolder);
    // Either the lock or an error other than the timeout, passed on unchanged.
    return lock;
}

bool showRunningLauncher(const std::string& gameFolder, const wchar_t* windowClass) {
    // 50 tries with 100 ms after each make about 5 seconds, plus the time the calls take.
    constexpr int tries = 50;
    constexpr auto pause = std::chrono::milliseconds(100);
    for (int i = 0; i < tries; ++i) {
        auto holder = FolderLock::holder(gameFolder);
        if (holder && bringForward(windowClass, *holder)) return true;
        std::this_thread::sleep_for(pause);
    }
    return false;
}

}  // namespace runegate
