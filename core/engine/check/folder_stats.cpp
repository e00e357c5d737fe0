/*
 * Groups the files by folder, then answers for one file at a time from what a single reading of
 * its folder saw. The constructor builds the groups without touching the disk; the first question
 * that the cache could settle reads the folder and fills seen_ for its whole group.
 */
#include "core/engine/check/folder_stats.h"

#include <unordered_map>

namespace runegate {

namespace {

std::string_view folderPart(std::string_view rel) {
    auto slash = rel.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : rel.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole of rel is the name.
std::string_view namePart(std::string_view rel) { return rel.substr(rel.rfind('/') + 1); }

}  // namespace

FolderStats::FolderStats(std::string root, const std::vector<std::optional<std::string>>& rels)
    : root_(std::move(root)), rels_(rels), folderOf_(rels.size(), skipped), seen_(rels.size()) {
    std::unordered_map<std::string_view, std::size_t> index;
    for (std::size_t i = 0; i < rels.size(); ++i) {
        if (!rels[i]) continue;
        auto [at, added] = index.try_emplace(folderPart(*rels[i]), folders_.size());
        // The path is a view into the caller's strings, so rels must outlive this object
        // unchanged.
        if (added) folders_.push_back(Folder{at->first, {}});
        folderOf_[i] = at->second;
        folders_[at->second].files.push_back(i);
    }
}

std::optional<bool> FolderStats::vouched(std::size_t i, const FileEntry& entry, bool full, const cacheEntry* cached) {
    if (full || !cached || folderOf_[i] == skipped) return std::nullopt;
    Folder& folder = folders_[folderOf_[i]];
    if (!folder.read) readFolder(folder);
    if (!seen_[i]) return std::nullopt;
    return cacheVouches(*seen_[i], entry, full, cached);
}

void FolderStats::readFolder(Folder& folder) {
    // Set whatever the lookup finds, so a folder is not read again for its next file.
    folder.read = true;
    std::vector<std::string_view> names;
    names.reserve(folder.files.size());
    for (std::size_t i : folder.files) names.push_back(namePart(*rels_[i]));
    auto found = statNamesIn(folder.path.empty() ? root_ : joinPath(root_, folder.path), names);
    for (std::size_t k = 0; k < folder.files.size(); ++k) seen_[folder.files[k]] = found[k];
}

}  // namespace runegate
