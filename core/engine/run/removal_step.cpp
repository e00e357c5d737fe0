#include "core/engine/run/removal_step.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

#include "core/engine/run/removal_rules.h"
#include "core/paths/paths.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

// What is at rel, never through a link: every folder on the way is looked at first.
FoundFile lookAt(const std::string& root, const std::string& rel) {
    for (std::size_t slash = rel.find('/'); slash != std::string::npos; slash = rel.find('/', slash + 1)) {
        if (isLink(joinPath(root, rel.substr(0, slash)))) return {Found::UnderLink};
    }
    const std::string path = joinPath(root, rel);
    if (isLink(path)) return {Found::Link};
    auto info = statPath(path);
    if (!info) return {Found::Nothing};
    if (info->isDir) return {Found::Folder};
    if (!info->isRegular) return {Found::Other};
    return {Found::File, info->size, info->mtimeNs};
}

// The folders above rel that are left empty go, deepest first, up to (never) the game folder.
void removeEmptied(const std::string& root, const std::string& rel) {
    for (std::size_t slash = rel.rfind('/'); slash != std::string::npos && slash > 0; slash = rel.rfind('/', slash - 1)) {
        const std::string folder = joinPath(root, rel.substr(0, slash));
        if (isLink(folder) || !removeEmptyFolder(folder)) return;
    }
}

// Whether a file of the manifest is the file at rel: the same path, or on Windows the same
// name as the system compares names.
class ManifestNames {
public:
    explicit ManifestNames(const std::vector<FileEntry>& files) {
        for (const FileEntry& f : files)
            if (auto rel = CleanRel(f.Path)) paths_.insert(std::move(*rel));
    }
    bool names(const std::string& rel) const {
        if (paths_.contains(rel)) return true;
        if (!windowsNaming()) return false;
        return std::ranges::any_of(paths_, [&](const std::string& p) { return sameFileName(p, rel); });
    }

private:
    std::unordered_set<std::string> paths_;
};

}  // namespace

RemovalCounts removeDropped(const std::string& root, const Manifest& manifest, LocalCache& cache,
                            const Transport& transport) {
    RemovalCounts counts;
    if (manifest.Removed.empty()) return counts;
    std::optional<ManifestNames> names;  // made for the first file found: mostly none is there
    std::size_t refused = 0;
    std::string firstRefusal;
    for (const RemovedFile& item : manifest.Removed) {
        const ListedPath listed = listedPath(item.Path);
        if (!listed.rel) {
            if (refused++ == 0) firstRefusal = clipped(item.Path, 120) + ": " + listed.refusal;
            continue;
        }
        const std::string& rel = *listed.rel;
        const FoundFile found = lookAt(root, rel);
        if (found.kind == Found::File && !names) names.emplace(manifest.Files);
        const bool named = found.kind == Found::File && names->names(rel);
        const RemovalVerdict verdict = decideRemoval(found, cache.entries().find(rel), item.Hashes, named);
        if (!verdict.remove) {
            if (!verdict.why.empty()) transport.log("kept " + rel + ", which left the game: " + verdict.why);
            continue;
        }
        if (auto gone = removeFile(joinPath(root, rel)); !gone) {
            ++counts.failed;
            transport.log("could not remove " + rel + ", which left the game: " + gone.error().text());
            continue;
        }
        ++counts.removed;
        cache.forget(rel);
        transport.log("removed " + rel + ", which left the game");
        removeEmptied(root, rel);
    }
    if (refused > 0)
        transport.log(std::to_string(refused) + " paths listed as removed refused, the first " + firstRefusal);
    return counts;
}

}  // namespace runegate
