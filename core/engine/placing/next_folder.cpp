/*
 * Maps a game path to its place in the next version's staging folder, and prunes that folder.
 * Pruning walks the tree first and only collects relative paths, then removes the unwanted files
 * and links, and last tries the folders it passed through.
 */
#include "core/engine/placing/next_folder.h"

#include <filesystem>
#include <vector>

#include "core/engine/placing/chunk_staging.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

namespace fs = std::filesystem;

std::string utf8Of(const fs::path& path) {
    auto text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace

std::string stagedFileFor(const std::string& root, const std::string& rel) {
    return joinPath(joinPath(root, nextFolderName), rel);
}

void pruneNextFolder(const std::string& folder, const std::set<std::string>& keep) {
    if (isLink(folder)) {
        (void)removeTree(folder);
        return;
    }
    const fs::path top(std::u8string(folder.begin(), folder.end()));
    std::vector<std::string> gone, folders;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string rel = utf8Of(it->path().lexically_relative(top));
        // Spared at depth 0 alone: a file system/Runegate.cache is judged by keep like its
        // neighbours.
        if (it.depth() == 0 && (rel == "Runegate.cache" || rel == stagingFolderName)) {
            it.disable_recursion_pending();
            continue;
        }
        std::error_code kind;
        // A link goes even when keep names it. It is tested first because is_directory follows
        // links and would take a link to a folder for a folder.
        if (it->is_symlink(kind) || (!it->is_directory(kind) && !keep.contains(rel))) {
            gone.push_back(rel);
            it.disable_recursion_pending();
        } else if (it->is_directory(kind)) {
            folders.push_back(rel);
        }
    }
    for (const std::string& rel : gone) (void)removeTree(joinPath(folder, rel));
    // Deepest first, so that a folder emptied by its own folders' removal goes too.
    for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
        std::error_code empty;
        fs::remove(top / fs::path(std::u8string(it->begin(), it->end())), empty);  // only when empty
    }
}

}  // namespace runegate
