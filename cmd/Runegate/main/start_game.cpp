/*
 * Starts the game executable with its own folder as the working directory, and words each failure
 * for the player.
 */
#include <algorithm>

#include "cmd/Runegate/main/actions.h"
#include "cmd/Runegate/main/launcher_paths.h"
#include "cmd/Runegate/main/process_start.h"
#include "cmd/Runegate/main/windows_path.h"
#include "core/platform/fs.h"

namespace runegate {

Status startGame(const std::string& gameExe) {
    std::string rel = gameExe;
    std::replace(rel.begin(), rel.end(), '/', '\\');
    std::string path = joinWindowsPath(exeDir, rel);
    // Looked up beforehand, so that a missing file brings advice on where the launcher belongs
    // rather than a bare start error.
    if (!statPath(path))
        return fail("Cannot find " + gameExe +
                    ".\n\nPut Runegate.exe in your Lineage II folder (the folder that contains \"system\").");
    if (auto started = startProcess(path, {}, folderOf(path)); !started)
        return fail("Could not start the game:\n" + started.error().text());
    return {};
}

}  // namespace runegate
