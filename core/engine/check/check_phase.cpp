/*
 * Finds which listed files must be fetched, by comparing the game folder with the list and the
 * cache. run settles a file at once when the folder's stats vouch for it and otherwise hands it
 * over to be examined; both ways go through checks, whose callback updates the cache and collects
 * the needed files. checkOne examines a single file directly and updates the cache itself.
 */
#include "core/engine/check/check_phase.h"

#include <algorithm>
#include <thread>

#include "core/engine/check/file_check.h"
#include "core/engine/check/folder_stats.h"
#include "core/engine/check/ordered_checks.h"
#include "core/engine/progress/add_sizes.h"
#include "core/engine/placing/game_paths.h"
#include "core/platform/fs.h"

namespace runegate {

// hardware_concurrency may return 0 when the count is unknown, hence the floor of 1.
CheckPhase::CheckPhase(const std::string& root, HashCache& cache, unsigned threads, ProgressFn report)
    : root_(root), cache_(cache), threads_(threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency())),
      report_(std::move(report)) {}

Result<bool> CheckPhase::checkOne(const std::string& rel, const FileEntry& entry, bool full, const ByteCountFn& onChunk) {
    FileCheck check = examineFile(joinPath(root_, rel), entry, full, cache_.find(rel), onChunk);
    if (check.observed) cache_.set(rel, *check.observed);
    return check.current;
}

Result<std::vector<const FileEntry*>> CheckPhase::run(const Context& ctx, const std::vector<FileEntry>& files, bool full) {
    // Kept in step with files, with an empty place for a path that can't be used, so one index
    // serves both.
    std::vector<std::optional<std::string>> rels;
    rels.reserve(files.size());
    for (const auto& f : files) rels.push_back(usablePath(f));
    FolderStats folders(root_, rels);

    // The result points into files, which the caller must keep unchanged while using it.
    std::vector<const FileEntry*> needed;
    OrderedChecks checks(threads_, [&](std::size_t i, FileCheck check) {
        if (check.observed) cache_.set(*rels[i], *check.observed);
        // A check that failed counts as not current, so the file is fetched again.
        if (!check.current || !*check.current) needed.push_back(&files[i]);
    });
    std::int64_t checkTotal = 0;
    for (const auto& f : files) checkTotal = addSizes(checkTotal, f.Size);
    std::int64_t checkDone = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto err = ctx.err()) return fail(*err);
        const auto& rel = rels[i];
        // Without a usable path the file is neither checked nor added to needed.
        if (!rel) continue;
        if (report_)
            report_(Progress{countedStatus("Checking files", i + 1, files.size()), *rel, 0, 0, checkDone, checkTotal});
        checkDone = addSizes(checkDone, files[i].Size);
        // A name the system would read as another file or a device is never looked at.
        const bool unusable = unusableName(*rel).has_value();
        const cacheEntry* cached = cache_.find(*rel);
        if (auto vouched = unusable ? std::nullopt : folders.vouched(i, files[i], full, cached)) {
            checks.settled(i, FileCheck{*vouched, std::nullopt});
            continue;
        }
        // A copy, because the callback writes to the cache while checks may still be waiting.
        std::optional<cacheEntry> known = cached == nullptr ? std::nullopt : std::optional(*cached);
        // The entry by address: files outlives the checks, and a copy of it on the hand-out
        // thread for every file is time the other cores wait for.
        checks.examine(i, files[i].Size, [path = joinPath(root_, *rel), entry = &files[i], full, known, unusable] {
            if (unusable) return FileCheck{false, std::nullopt};
            return examineFile(path, *entry, full, known ? &*known : nullptr, {});
        });
    }
    // needed is complete only after this.
    checks.finish();
    return needed;
}

}  // namespace runegate
