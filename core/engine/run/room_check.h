#pragma once
// Whether the files a run is about to fetch fit on the game folder's volume, asked before the
// first byte of the download phase so that a disk too small fetches nothing at all.
//
// What a file costs: its full size less the size of the file it replaces, once it is in place;
// while it is fetched, also the old file beside its temporary copy (which is renamed over it)
// and what its download stages (the chunks a patch fetches, or a big file's compressed bytes),
// which is removed once it is in place. The run needs the first for every file, and the second
// for the files that can be in flight at once (the Transfers costliest), the staged bytes no
// more than the staging folder's bound.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/documents/manifest.h"
#include "core/store/store_description.h"
#include <string>

namespace runegate {

struct PlannedWrite {
    std::int64_t size = 0;      // the new file's size
    std::int64_t replaced = 0;  // the size of the file now at its place; 0 when there is none
    std::int64_t staged = 0;    // what its download may stage; 0 when it stages nothing
};

// The bytes the run may need at its fullest moment, with transfers files in flight at once.
std::int64_t roomNeeded(std::span<const PlannedWrite> writes, unsigned transfers);

// "not enough free disk space: the update needs <n> MB, <m> MB free"; the need rounded up,
// the free space down (1 MB = 1024 * 1024 bytes), so that the first always reads larger.
std::string noRoomText(std::int64_t needed, std::int64_t free);

// What the download of f may stage, with or without a local copy, in a folder with these packs.
std::int64_t stagedAtMost(const FileEntry& f, bool localCopy, const std::optional<StoreDescription>& store);

using FreeSpaceFn = std::function<Result<std::int64_t>(const std::string&)>;

// Fails, naming both figures, when the needed files can't fit on the volume of the game
// folder at root (freeSpace tells its room); fine when the volume can't tell its free space.
Status checkRoom(const std::string& root, const std::vector<const FileEntry*>& needed,
                 const std::optional<StoreDescription>& store, unsigned transfers, const FreeSpaceFn& freeSpace);

}  // namespace runegate
