#pragma once
// One launcher per game folder: two would download into the same temporary files and the
// same cache. The first keeps the folder's lock for the life of its process; a later one
// shows the first one's window instead of its own.

#include <chrono>
#include <string>

#include "core/platform/folder_lock.h"

namespace runegate {

// How long a launcher started by a self-update waits for the old one to end and let go.
inline constexpr auto updatedLauncherWait = std::chrono::seconds(30);

// Takes gameFolder's lock, at once or, for a launcher started with "--updated", waiting up
// to `wait` for the launcher that started it to end. An error that is errFolderLocked()
// means another launcher has the folder.
Result<FolderLock> claimGameFolder(const std::string& gameFolder, bool updated,
                                   std::chrono::milliseconds wait = updatedLauncherWait);

// Brings forward the window (of class windowClass) of the launcher that holds gameFolder's
// lock, allowing it a few seconds to open its window (two launchers started by one double
// click start together). False when no such window appeared.
bool showRunningLauncher(const std::string& gameFolder, const wchar_t* windowClass);

}  // namespace runegate
