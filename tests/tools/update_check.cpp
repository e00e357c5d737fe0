/*
 * Lets tests judge an update folder or a synced game folder by the files on disk, going through
 * the engine's own readers for manifests, gzip and hashes, so a test accepts what those accept.
 */
#include "update_check.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "core/hashing/hash_file.h"
#include "core/platform/fs.h"
#include "core/platform/gunzip.h"

namespace runegate::testing {

Result<Manifest> readManifest(const std::string& updateFolder) {
    auto file = File::openRead(joinPath(updateFolder, "manifest.json"));
    if (!file) return fail(file.error());
    return decodeManifest(*file);
}

std::string gunzipFile(const std::string& path) {
    auto file = File::openRead(path);
    if (!file) throw std::runtime_error(file.error().text());
    auto gz = openGunzip(*file);
    if (!gz) throw std::runtime_error(gz.error().text());
    std::string out;
    char buffer[65536];
    for (;;) {
        auto n = (*gz)->read(buffer);
        if (!n) throw std::runtime_error(n.error().text());
        // A read of 0 bytes marks the end of the content; a failed read throws above instead of
        // returning a part.
        if (*n == 0) return out;
        out.append(buffer, *n);
    }
}

bool hasContent(const std::string& path, const FileEntry& entry) {
    auto info = statPath(path);
    // A wrong size settles it without hashing. A missing path, a folder or a failed hash gives
    // false, not an error.
    if (!info || info->isDir || info->size != entry.Size) return false;
    auto hash = HashFile(path, nullptr);
    return hash && *hash == entry.Hash;
}

std::vector<std::string> filesUnder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file()) out.push_back(e.path().lexically_relative(folder).generic_string());
    // Directory iteration has no set order; sorting lets tests compare lists directly.
    std::sort(out.begin(), out.end());
    return out;
}

bool asksForGameCopy(std::string_view path) {
    return (path.starts_with("/files/") && path.ends_with(".gz")) || path.starts_with("/copies/");
}

}  // namespace runegate::testing
