/*
 * Fills and prunes the copies/ tree, where a file's hash decides its path. link and move both get
 * the target from placeFor, which also makes its folder; link then builds the object under a
 * temporary name and renames it into place, while move renames the given file directly. Threads
 * may share one object: the name counter and byte total are atomic, and the first link error sits
 * behind the mutex. pruneCopies works from the hashes and the folder alone, through the same
 * pathOf rule.
 */
#include "tools/mkupdate/copies.h"

#include <filesystem>
#include <vector>

#include "core/platform/fs.h"
#include "core/store/store_hash.h"
#include "tools/mkupdate/utf8_paths.h"

namespace runegate::mkupdate {

namespace fs = std::filesystem;

namespace {

constexpr const char* copiesFolder = "copies";
constexpr std::string_view tempMark = ".tmp";

}  // namespace

Copies::Copies(std::string updateFolder) : folder_(std::move(updateFolder)) {}

std::string Copies::pathOf(const std::string& hash) { return shardedPath(copiesFolder, hash); }

std::string Copies::linkFailure() const {
    std::lock_guard lock(mu_);
    return linkFailure_;
}

// Where the copy of hash goes, its folder made.
Result<std::string> Copies::placeFor(const std::string& hash) {
    // The hash becomes part of a path, so it is checked before a folder is made from it.
    if (!isStoreHash(hash)) return fail("a copy's name is not a SHA-256: " + hash);
    const std::string path = joinPath(folder_, pathOf(hash));
    if (auto ok = makeDirs(parentFolder(path)); !ok) return fail(ok.error());
    return path;
}

Status Copies::copyBytes(const std::string& from, const std::string& temp) {
    auto in = File::openRead(from);
    if (!in) return fail(in.error());
    auto out = File::createNew(temp, 0644);
    if (!out) return fail(out.error());
    std::vector<char> buffer(256 * 1024);
    for (;;) {
        auto n = in->read(buffer);
        if (!n) return fail(n.error());
        if (*n == 0) break;
        if (auto ok = out->write(std::span<const char>(buffer.data(), *n)); !ok) return ok;
        copiedBytes_ += static_cast<std::int64_t>(*n);
    }
    // Closing can still report a failed write, so its status decides whether the copy counts as
    // made.
    return out->close();
}

Status Copies::link(const std::string& from, const std::string& hash) {
    auto path = placeFor(hash);
    if (!path) return fail(path.error());
    // With the counter at 7 this gives <hash>.7.tmp beside the target: the rename stays inside one
    // folder, and two threads placing the same hash don't share a temporary file.
    const std::string temp = *path + "." + std::to_string(tempCounter_++) + std::string(tempMark);
    (void)removeFile(temp);  // a leftover of an interrupted build
    if (auto linked = linkFile(from, temp); !linked) {
        {
            std::lock_guard lock(mu_);
            if (linkFailure_.empty()) linkFailure_ = linked.error().text();
        }
        if (auto copied = copyBytes(from, temp); !copied) {
            (void)removeFile(temp);
            return copied;
        }
    }
    Status placed = replaceFile(temp, *path);
    // Renaming a link over another name of the same file leaves both names (POSIX).
    (void)removeFile(temp);
    return placed;
}

Status Copies::move(const std::string& from, const std::string& hash) {
    auto path = placeFor(hash);
    if (!path) return fail(path.error());
    return replaceFile(from, *path);
}

Result<std::size_t> pruneCopies(const std::string& updateFolder, const std::unordered_set<std::string>& hashes) {
    std::unordered_set<std::string> keep;
    for (const std::string& hash : hashes) keep.insert(Copies::pathOf(hash));
    const fs::path base = pathOf(updateFolder) / copiesFolder;
    std::vector<std::string> unnamed;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        // is_directory follows links, so a link to a folder needs the second test to be treated as
        // an entry to remove.
        if (it->is_directory(ec) && !it->is_symlink(ec)) continue;
        std::string rel = std::string(copiesFolder) + "/" + utf8Of(it->path().lexically_relative(base), /*generic=*/true);
        if (!keep.contains(rel)) unnamed.push_back(std::move(rel));
    }
    std::size_t removed = 0;
    for (const std::string& rel : unnamed) {
        if (auto ok = removeFile(joinPath(updateFolder, rel)); !ok) return fail(ok.error());
        // Leftover temporary files are removed too but not counted as copies.
        if (!rel.ends_with(tempMark)) ++removed;
    }
    return removed;
}

}  // namespace runegate::mkupdate
