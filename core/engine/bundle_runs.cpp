/*
 * Turns the list of files to fetch into range requests on bundles. Entries that pass the bounds
 * check are grouped by bundle and sorted by offset, then cut into runs in one pass. The cutting
 * relies on both earlier steps: the check keeps its sums from overflowing, and the order lets it
 * compare a member with the current run's end alone.
 */
#include "core/engine/bundle_runs.h"

#include <algorithm>
#include <map>

#include "core/store/store_hash.h"

namespace runegate {

bool inUsableBundle(const FileEntry& entry, const std::vector<std::string>& bundles) {
    if (entry.Bundle < 0 || static_cast<std::uint64_t>(entry.Bundle) >= bundles.size()) return false;
    if (!isStoreHash(bundles[static_cast<std::size_t>(entry.Bundle)])) return false;
    // The size is bounded first and then subtracted from the limit; adding the offset to the size
    // could overflow on a huge offset.
    return entry.BundleOffset >= 0 && entry.GzSize > 0 && entry.GzSize <= bundleReadLimit &&
           entry.BundleOffset <= bundleReadLimit - entry.GzSize;
}

namespace {

// Cuts one bundle's members (sorted by offset) into runs.
void cutRuns(const std::string& bundle, const std::vector<BundleMember>& members, std::vector<BundleRun>& out) {
    BundleRun run;
    auto close = [&] {
        if (run.members.size() > 1) out.push_back(std::move(run));
        run = BundleRun{};
    };
    for (const BundleMember& m : members) {
        const std::int64_t end = m.offset + m.size;  // within bundleReadLimit: no overflow
        if (!run.members.empty()) {
            // One past the run's last byte. For a run of bytes 0-999 this is 1000: a member at
            // 1000 follows directly, one at 999 overlaps, and one at 1000 + runGapLimit is already
            // too far; the last two start a new run.
            const std::int64_t runEnd = run.range.last + 1;
            // A member that overlaps the one before can't come from the same stream.
            if (m.offset < runEnd || m.offset - runEnd >= runGapLimit || end - run.range.first > runSpanLimit) close();
        }
        if (run.members.empty()) run = BundleRun{bundle, {m.offset, end - 1}, {}};
        run.range.last = end - 1;
        run.members.push_back(m);
    }
    close();
}

}  // namespace

std::vector<BundleRun> planBundleRuns(const std::vector<FileEntry>& files, const std::vector<bool>& mayGroup,
                                      const std::vector<std::string>& bundles) {
    std::map<std::int64_t, std::vector<BundleMember>> byBundle;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileEntry& f = files[i];
        if (mayGroup[i] && inUsableBundle(f, bundles)) byBundle[f.Bundle].push_back({i, f.BundleOffset, f.GzSize});
    }
    std::vector<BundleRun> runs;
    for (auto& [bundle, members] : byBundle) {
        // Equal offsets are ordered by file index, so the same input gives the same plan. Of two
        // files at one offset, the second overlaps the first and starts a new run.
        std::ranges::sort(members, {}, [](const BundleMember& m) { return std::pair(m.offset, m.file); });
        cutRuns(bundles[static_cast<std::size_t>(bundle)], members, runs);
    }
    return runs;
}

}  // namespace runegate
