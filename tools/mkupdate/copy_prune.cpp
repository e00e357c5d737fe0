/*
 * Compares the files below files/ with the gzip names the manifest gives them and removes the
 * rest. The walk only collects paths; removal starts once the whole listing has succeeded, and
 * emptied folders go last. Both sides of the comparison pass through folded, so they must keep
 * using the same rule.
 */
#include "tools/mkupdate/copy_prune.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "core/platform/fs.h"
#include "tools/mkupdate/utf8_paths.h"

namespace runegate::mkupdate {

namespace fs = std::filesystem;

namespace {

// Lowers ASCII letters under Windows naming, so "files/Maps/A.unr.gz" and "files/maps/a.unr.gz"
// compare equal there; elsewhere the path is unchanged.
std::string folded(std::string path) {
    if (windowsNaming())
        for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return path;
}

}  // namespace

std::unordered_set<std::string> reachedCopies(const Manifest& manifest) {
    std::unordered_set<std::string> reached;
    for (const FileEntry& f : manifest.Files) reached.insert(folded("files/" + f.Path + ".gz"));
    return reached;
}

Result<std::size_t> pruneOldCopies(const std::string& updateFolder, const Manifest& manifest) {
    const std::unordered_set<std::string> keep = reachedCopies(manifest);
    // Named as the manifest names them, below the very path listed (as the bundles are).
    const fs::path base = pathOf(updateFolder) / "files";
    std::vector<std::string> unreached;
    std::vector<fs::path> folders;
    std::error_code ec;
    // Without a files/ folder there is nothing to prune, which is not an error.
    if (!fs::exists(base, ec)) return std::size_t{0};
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) {
            folders.push_back(it->path());
            continue;
        }
        std::string rel = "files/" + utf8Of(it->path().lexically_relative(base), /*generic=*/true);
        // Only the comparison is folded; the path kept for removal has the spelling found on the
        // disk.
        if (!keep.contains(folded(rel))) unreached.push_back(std::move(rel));
    }
    if (ec) return fail("list " + utf8Of(base) + ": " + ec.message());
    for (const std::string& rel : unreached) {
        if (auto ok = removeFile(joinPath(updateFolder, rel)); !ok) return fail(ok.error());
    }
    // Deepest first, so that a folder emptied of folders goes too; one still holding a file stays.
    std::ranges::sort(folders, [](const fs::path& a, const fs::path& b) { return a.native().size() > b.native().size(); });
    // files/a/b is longer than files/a, so it goes first and files/a may then be found empty.
    for (const fs::path& folder : folders) {
        if (fs::is_empty(folder, ec) && !ec) fs::remove(folder, ec);
    }
    return unreached.size();
}

}  // namespace runegate::mkupdate
