#include "core/engine/run/next_plan.h"

#include <set>
#include <utility>

#include "core/engine/placing/game_paths.h"
#include "core/store/store_hash.h"

namespace runegate {

Manifest nextStaging(const Manifest& current, const Manifest& next, std::int64_t bound) {
    std::set<std::pair<std::string, std::string>> held;  // (path, hash) of the folder's files
    for (const FileEntry& f : current.Files)
        if (auto rel = usablePath(f)) held.emplace(*rel, f.Hash);
    Manifest staging;
    staging.Store = next.Store;
    staging.Bundles = next.Bundles;
    staging.Mirrors = next.Mirrors;
    std::set<std::string> staged;  // paths, as a system that ignores case may read them twice
    std::int64_t total = 0;
    for (const FileEntry& f : next.Files) {
        auto rel = usablePath(f);
        if (!rel || !isStoreHash(f.Hash) || f.Size < 0 || held.contains({*rel, f.Hash}) || staged.contains(*rel))
            continue;
        // Past the bound the rest waits for the release; a smaller file further on may still fit.
        if (f.Size > bound - total) continue;
        total += f.Size;
        staged.insert(*rel);
        FileEntry entry = f;
        entry.Path = *rel;
        staging.Files.push_back(std::move(entry));
    }
    return staging;
}

}  // namespace runegate
