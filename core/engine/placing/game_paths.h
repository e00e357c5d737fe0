#pragma once
// Which of the manifest's paths a run may touch, and which this system can hold.

#include <optional>
#include <string>

#include "core/documents/manifest.h"

namespace runegate {

// The canonical path of an entry that a run may touch: rejected paths and the names of the
// launcher's own files are skipped alike.
std::optional<std::string> usablePath(const FileEntry& entry);

// Why this system can't hold rel as a file of its own (a device name, a name that it would
// read as another file's), if it can't.
std::optional<std::string> unusableName(const std::string& rel);

}  // namespace runegate
