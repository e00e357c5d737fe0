/*
 * Spares the download phase what an earlier pre-download already left on disk. takeStaged walks
 * the needed entries, has stagedMatches test each staged file and place rename the good ones;
 * whatever falls through stays in the list for fetching, so a failure here never ends the run.
 */
#include "core/engine/run/staged_take.h"

#include "core/engine/placing/game_paths.h"
#include "core/engine/placing/next_folder.h"
#include "core/hashing/hash_file.h"

namespace runegate {

namespace {

// Whether the staged file at path holds exactly the entry's bytes: a regular file, no link,
// of its size and hash. One that doesn't, or can't be read, is removed.
bool stagedMatches(const std::string& path, const FileEntry& entry) {
    auto info = statPath(path);
    if (!info) return false;
    // Size is compared before hashing, so a file cut short is rejected without being read.
    if (!isLink(path) && info->isRegular && info->size == entry.Size) {
        auto hash = HashFile(path, {});
        if (hash && *hash == entry.Hash) return true;
    }
    (void)removeTree(path);
    return false;
}

Status place(const std::string& staged, const std::string& rel, const FileEntry& entry, Placer& placer,
             LocalCache& cache) {
    if (auto made = placer.makeFolderFor(rel); !made) return made;
    const std::string target = joinPath(placer.root(), rel);
    if (!replaceFile(staged, target)) return fail(errFileInUse());
    // The hash recorded is the one stagedMatches just confirmed, so the file isn't read again; if
    // this stat fails, the file still counts as placed, only without a cache record.
    if (auto info = statPath(target)) cache.notePlaced(rel, *info, entry.Hash);
    return {};
}

}  // namespace

std::vector<const FileEntry*> takeStaged(std::vector<const FileEntry*> needed, Placer& placer, LocalCache& cache,
                                         const Transport& transport) {
    const std::string& root = placer.root();
    if (!statPath(joinPath(root, nextFolderName))) return needed;
    std::vector<const FileEntry*> rest;
    std::int64_t takenFiles = 0, takenBytes = 0;
    for (const FileEntry* file : needed) {
        const FileEntry& entry = *file;
        auto rel = usablePath(entry);
        // The order matters: rel is tested before it is dereferenced, and the name before
        // stagedMatches, which may delete what it finds.
        if (!rel || unusableName(*rel) || !stagedMatches(stagedFileFor(root, *rel), entry)) {
            rest.push_back(file);
            continue;
        }
        if (auto placed = place(stagedFileFor(root, *rel), *rel, entry, placer, cache); !placed) {
            transport.log(clipped(*rel) + ": not taken from " + std::string(nextFolderName) + ": " + placed.error().text());
            rest.push_back(file);
            continue;
        }
        ++takenFiles;
        takenBytes += entry.Size;
    }
    if (takenFiles > 0)
        transport.log("taken from " + std::string(nextFolderName) + ": " + std::to_string(takenFiles) + " files, " +
                      std::to_string(takenBytes) + " bytes");
    // SyncRun::run takes the drop in length as the number placed: 10 needed and 7 returned count
    // as 3.
    return rest;
}

}  // namespace runegate
