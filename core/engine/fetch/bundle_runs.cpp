/*
 * Turns the files to fetch into ranged reads of the bundles they lie in. Files that may be grouped
 * and pass the placement check are gathered by bundle and sorted by offset; planRanges then
 * settles which neighbours share a request, and its index spans are mapped back to members.
 */
#include "core/engine/fetch/bundle_runs.h"

#include <algorithm>
#include <map>

#include "core/engine/fetch/range_runs.h"
#include "core/store/store_hash.h"

namespace runegate {

bool inUsableBundle(const FileEntry& entry, const std::vector<std::string>& bundles) {
    if (entry.Bundle < 0 || static_cast<std::uint64_t>(entry.Bundle) >= bundles.size()) return false;
    if (!isStoreHash(bundles[static_cast<std::size_t>(entry.Bundle)])) return false;
    // GzSize is held to the limit first, so the subtraction can't go negative and offset plus size
    // can't overflow later: a member of 1 MiB may start at 63 MiB at the latest.
    return entry.BundleOffset >= 0 && entry.GzSize > 0 && entry.GzSize <= bundleReadLimit &&
           entry.BundleOffset <= bundleReadLimit - entry.GzSize;
}

namespace {

// Cuts one bundle's members (sorted by offset) into runs of more than one member.
void cutRuns(const std::string& bundle, const std::vector<BundleMember>& members, std::vector<BundleRun>& out) {
    std::vector<Piece> pieces;
    for (const BundleMember& m : members) pieces.push_back({m.offset, m.offset + m.size});  // within bundleReadLimit
    for (const PieceRun& run : planRanges(pieces)) {
        if (run.last - run.first < 2) continue;
        // run.end is one past the last byte, while the range names the last byte itself: a run of
        // 100 bytes at 0 and 50 at 100 ends at 150 and asks for 0 to 149.
        out.push_back(BundleRun{bundle, {run.begin, run.end - 1},
                                {members.begin() + static_cast<std::ptrdiff_t>(run.first),
                                 members.begin() + static_cast<std::ptrdiff_t>(run.last)}});
    }
}

}  // namespace

std::vector<BundleRun> planBundleRuns(const std::vector<const FileEntry*>& files, const std::vector<bool>& mayGroup,
                                      const std::vector<std::string>& bundles) {
    std::map<std::int64_t, std::vector<BundleMember>> byBundle;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileEntry& f = *files[i];
        // The index i stays with its member through the sort; mayGroup must have an entry for each
        // file.
        if (mayGroup[i] && inUsableBundle(f, bundles)) byBundle[f.Bundle].push_back({i, f.BundleOffset, f.GzSize});
    }
    std::vector<BundleRun> runs;
    for (auto& [bundle, members] : byBundle) {
        std::ranges::sort(members, {}, [](const BundleMember& m) { return std::pair(m.offset, m.file); });
        cutRuns(bundles[static_cast<std::size_t>(bundle)], members, runs);
    }
    return runs;
}

}  // namespace runegate
