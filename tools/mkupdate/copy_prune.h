#pragma once
// --prune of the gzip copies under files/: a file that left the game leaves its copy behind
// otherwise, and launchers would keep finding it there.

#include <cstddef>
#include <string>
#include <unordered_set>

#include "core/documents/manifest.h"
#include "core/platform/error.h"

namespace runegate::mkupdate {

// The copies under files/ that manifest reaches, as paths below the update folder
// ("files/<p>.gz"), letter case folded where the file system ignores it: the one rule for
// what a prune keeps there.
std::unordered_set<std::string> reachedCopies(const Manifest& manifest);

// Removes every file under files/ that reachedCopies leaves out (copies of files that left
// the game, leftovers of an interrupted build), then the folders that leaves empty; returns
// how many files went. A link is removed itself, never followed.
Result<std::size_t> pruneOldCopies(const std::string& updateFolder, const Manifest& manifest);

}  // namespace runegate::mkupdate
