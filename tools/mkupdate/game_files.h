#pragma once
// The files that an update folder publishes: every regular file under the game folder.

#include <functional>
#include <string>
#include <vector>

#include "core/platform/error.h"

namespace runegate::mkupdate {

// Relative "/" paths of the regular files under gameFolder, sorted by their bytes. The folder
// skipFolder is left out when it lies inside. A path that the launcher would refuse (not
// canonical for CleanRel, or not UTF-8) is left out and named to warn.
Result<std::vector<std::string>> listGameFiles(const std::string& gameFolder, const std::string& skipFolder,
                                               const std::function<void(const std::string&)>& warn);

}  // namespace runegate::mkupdate
