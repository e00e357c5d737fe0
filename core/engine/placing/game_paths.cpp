/*
 * Turns a manifest entry into the relative path a run may touch, or nothing, and reports names
 * this system can't hold; both answers depend on windowsNaming().
 */
#include "core/engine/placing/game_paths.h"

#include "core/engine/placing/side_files.h"
#include "core/paths/paths.h"
#include "core/paths/windows_names.h"
#include "core/platform/fs.h"

namespace runegate {

std::optional<std::string> usablePath(const FileEntry& entry) {
    auto rel = CleanRel(entry.Path);
    if (!rel || isLauncherFile(*rel, windowsNaming())) return std::nullopt;
    return rel;
}

std::optional<std::string> unusableName(const std::string& rel) {
    return windowsNaming() ? windowsNameProblem(rel) : std::nullopt;
}

}  // namespace runegate
