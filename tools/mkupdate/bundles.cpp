#include "tools/mkupdate/bundles.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <unordered_set>

#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/platform/sha256.h"
#include "core/store/store_hash.h"
#include "tools/mkupdate/utf8_paths.h"

namespace runegate::mkupdate {

namespace fs = std::filesystem;

namespace {

// Writes bytes as the bundle of their hash, unless that bundle is there with these bytes.
Result<std::string> storeBundle(const std::string& updateFolder, const std::string& bytes, BundleCounts& counts) {
    Sha256 sha;
    sha.update(bytes);
    std::string name = sha.hex();
    const std::string path = joinPath(updateFolder, shardedPath("bundles", name));
    // One a byte longer than it should be is not the bundle either.
    auto there = readFileAll(path, static_cast<std::int64_t>(bytes.size()) + 1, Error("too long"));
    // A failed read, as for a missing bundle, leads to the write below just as differing bytes do.
    if (there && *there == bytes) {
        ++counts.reused;
        return name;
    }
    if (auto ok = makeDirs(joinPath(updateFolder, "bundles/" + name.substr(0, 2))); !ok) return fail(ok.error());
    if (auto ok = writeFileAtomically(path, bytes); !ok) return fail(ok.error());
    ++counts.written;
    return name;
}

// Whether the bundle, size bytes after adding f's member, closes there. Cuts fall at places
// its files choose: past half the target, after a file whose hash draws below its member's
// share of half the target (a bundle then holds about the target), at twice the target in any
// case. A file that changes moves no cut but in its own bundle, so that a rebuild rewrites (and
// an upload sends) a bundle or two rather than every bundle after the change.
bool closesAfter(const FileEntry& f, std::int64_t size, std::int64_t target) {
    if (size >= 2 * target) return true;
    if (size < target / 2) return false;
    std::uint64_t draw = 0;  // the hash's first 48 bits
    std::from_chars(f.Hash.data(), f.Hash.data() + std::min<std::size_t>(f.Hash.size(), 12), draw, 16);
    return static_cast<double>(draw) / static_cast<double>(std::uint64_t{1} << 48) <
           static_cast<double>(f.GzSize) / static_cast<double>(target / 2);
}

}  // namespace

Result<std::vector<std::string>> writeBundles(const std::string& updateFolder, std::vector<FileEntry>& files,
                                              const std::vector<std::string>& copies, std::int64_t threshold,
                                              std::int64_t target, BundleCounts& counts) {
    std::vector<std::string> names;
    std::string bundle;
    auto close = [&]() -> Status {
        auto name = storeBundle(updateFolder, bundle, counts);
        if (!name) return fail(name.error());
        names.push_back(std::move(*name));
        bundle.clear();
        return {};
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        FileEntry& f = files[i];
        if (f.Size >= threshold) continue;
        const std::string gzPath = joinPath(updateFolder, copies[i]);
        auto gz = readFileAll(gzPath, f.GzSize, Error(gzPath + ": longer than it was written"));
        if (!gz) return fail(gz.error());
        if (static_cast<std::int64_t>(gz->size()) != f.GzSize) return fail(gzPath + ": shorter than it was written");
        f.Bundle = static_cast<std::int64_t>(names.size());
        f.BundleOffset = static_cast<std::int64_t>(bundle.size());
        bundle += *gz;
        ++counts.files;
        if (closesAfter(f, static_cast<std::int64_t>(bundle.size()), target)) {
            if (auto ok = close(); !ok) return fail(ok.error());
        }
    }
    if (!bundle.empty()) {
        if (auto ok = close(); !ok) return fail(ok.error());
    }
    return names;
}

Result<std::size_t> pruneBundles(const std::string& updateFolder, const std::vector<std::string>& names) {
    std::unordered_set<std::string> keep;
    for (const std::string& name : names) keep.insert(shardedPath("bundles", name));
    // Named as the manifest names them, below the very path listed: resolving links would
    // name the bundles behind a linked bundles/, and none would match.
    const fs::path base = pathOf(updateFolder) / "bundles";
    std::vector<std::string> unnamed;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        std::string rel = "bundles/" + utf8Of(it->path().lexically_relative(base), /*generic=*/true);
        if (!keep.contains(rel)) unnamed.push_back(std::move(rel));
    }
    std::size_t removed = 0;
    for (const std::string& rel : unnamed) {
        if (auto ok = removeFile(joinPath(updateFolder, rel)); !ok) return fail(ok.error());
        if (!rel.ends_with(".tmp")) ++removed;
    }
    return removed;
}

}  // namespace runegate::mkupdate
