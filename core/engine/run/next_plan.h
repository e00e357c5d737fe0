#pragma once
// What a pre-download of the next version fetches: the files it has that the game folder
// lacks, as a manifest for the staging folder (Runegate.next), which holds them at their
// paths as the game folder will.

#include <cstdint>

#include "core/documents/manifest.h"

namespace runegate {

// The files of next that current (the manifest the folder is in line with) has not at their
// path with their hash, in next's order for as long as their sizes together stay within
// bound bytes, with next's packs, bundles and mirrors.
// Entries a run would not touch (a rejected path, a launcher file, no valid hash) are left out.
Manifest nextStaging(const Manifest& current, const Manifest& next, std::int64_t bound);

}  // namespace runegate
