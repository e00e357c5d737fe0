#pragma once
// The files that an update folder publishes: every regular file under the game folder.

#include <functional>
#include <string>
#include <vector>

#include "core/platform/error.h"

namespace runegate::mkupdate {

// Hears of a file left out: its relative path and why.
using WarnFn = std::function<void(const std::string& rel, const std::string& why)>;

// Relative "/" paths of the regular files under gameFolder, sorted by their bytes. The folder
// skipFolder is left out when it lies inside. A path that the launcher would refuse (not
// canonical for CleanRel, or not UTF-8), one of the launcher's own files, and a name that
// Windows can't hold as a file of its own are left out and named to warn.
Result<std::vector<std::string>> listGameFiles(const std::string& gameFolder, const std::string& skipFolder,
                                               const WarnFn& warn);

// Whether --exe names one of the files listed (rels), or why not.
Status checkGameExe(const std::string& gameFolder, const std::string& exe, const std::vector<std::string>& rels);

}  // namespace runegate::mkupdate
