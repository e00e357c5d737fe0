#include "core/engine/run/room_check.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "core/engine/progress/add_sizes.h"
#include "core/engine/placing/chunk_staging.h"
#include "core/paths/paths.h"
#include "core/platform/fs.h"
#include "core/store/store_hash.h"

namespace runegate {

namespace {

constexpr std::int64_t megabyte = std::int64_t{1} << 20;

// The sum of the count largest values.
std::int64_t largest(std::vector<std::int64_t> values, unsigned count) {
    const auto n = std::min<std::size_t>(count, values.size());
    std::partial_sort(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n), values.end(), std::greater<>());
    std::int64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) sum = addSizes(sum, values[i]);
    return sum;
}

}  // namespace

std::int64_t roomNeeded(std::span<const PlannedWrite> writes, unsigned transfers) {
    std::int64_t placed = 0;  // what the files take once in place, less what they replace
    std::vector<std::int64_t> oldBeside;
    std::vector<std::int64_t> staged;
    for (const PlannedWrite& w : writes) {
        const std::int64_t size = std::max<std::int64_t>(w.size, 0);
        const std::int64_t replaced = std::max<std::int64_t>(w.replaced, 0);
        // A file that shrinks frees its room only at its rename: no credit for the others.
        if (size > replaced) placed = addSizes(placed, size - replaced);
        oldBeside.push_back(std::min(size, replaced));
        staged.push_back(std::max<std::int64_t>(w.staged, 0));
    }
    const unsigned inFlight = std::max(1u, transfers);
    const std::int64_t meanwhile = addSizes(largest(oldBeside, inFlight), std::min(largest(staged, inFlight), stagingBound));
    return addSizes(placed, meanwhile);
}

std::string noRoomText(std::int64_t needed, std::int64_t free) {
    const std::int64_t neededMB = needed / megabyte + (needed % megabyte != 0 ? 1 : 0);
    return "not enough free disk space: the update needs " + std::to_string(neededMB) + " MB, " +
           std::to_string(std::max<std::int64_t>(free, 0) / megabyte) + " MB free";
}

// What a file's download may stage until it is in place: a pack patched by runs stages the
// chunks its local copy lacks (at most the file's size); a big pack fetched whole stages its
// compressed bytes as they arrive (staged_gzip.h), and a patch can fall back to that.
std::int64_t stagedAtMost(const FileEntry& f, bool localCopy, const std::optional<StoreDescription>& store) {
    if (!store || f.Size < store->threshold || !isStoreHash(f.Hash)) return 0;
    const std::int64_t whole = f.Size >= resumableSize ? f.GzSize : 0;
    return localCopy ? std::max(f.Size, whole) : whole;
}

Status checkRoom(const std::string& root, const std::vector<const FileEntry*>& needed,
                 const std::optional<StoreDescription>& store, unsigned transfers, const FreeSpaceFn& freeSpace) {
    if (needed.empty()) return {};
    std::vector<PlannedWrite> writes;
    writes.reserve(needed.size());
    for (const FileEntry* file : needed) {
        const FileEntry& f = *file;
        auto rel = CleanRel(f.Path);
        if (!rel) continue;
        auto there = statPath(joinPath(root, *rel));
        const bool local = there && there->isRegular;
        writes.push_back({f.Size, local ? there->size : 0, stagedAtMost(f, local, store)});
    }
    // A volume that can't tell its free space doesn't stop the run: a write that finds the
    // disk full still fails its file cleanly.
    auto free = freeSpace(root);
    if (!free) return {};
    const std::int64_t need = roomNeeded(writes, transfers);
    if (need <= *free) return {};
    return fail(noRoomText(need, *free), ErrorKind::Definite, Fault::NoRoom);
}

}  // namespace runegate
