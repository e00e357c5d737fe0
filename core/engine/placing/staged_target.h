#pragma once
// Which game file a big file version is being written to, noted in its staging folder
// (Runegate.chunks/<file hash>/target) before its temporary file is made. A run killed in that
// file leaves the temporary behind; the run that prunes the version, even under a manifest that
// no longer names the file, finds the temporary there instead of looking through the game folder.

#include <string>

#include "core/platform/error.h"

namespace runegate {

// Notes the canonical relative path rel as the target of the version fileHash.
Status noteTarget(const std::string& root, const std::string& fileHash, const std::string& rel);

// Removes the download temporary of the target noted in versionFolder, if any. Only ever a
// launcher temporary ("*.rgt-tmp") beside a canonical path that is not a launcher file.
void removeNotedTemporary(const std::string& root, const std::string& versionFolder);

}  // namespace runegate
