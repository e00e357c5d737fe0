#include "tools/mkupdate/pack_store.h"

#include <filesystem>
#include <unordered_set>

#include "core/platform/fs.h"
#include "core/platform/read_all.h"
#include "core/store/pack_index.h"
#include "tools/mkupdate/utf8_paths.h"

namespace runegate::mkupdate {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view tempMark = ".tmp";

// Every file under root/folder, by its path relative to root ("packs/ab/<hash>").
std::vector<std::string> filesUnder(const std::string& root, const char* folder) {
    std::vector<std::string> out;
    std::error_code ec;
    const fs::path base = pathOf(root) / folder;
    for (fs::recursive_directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        // Named as the manifest's side names them, below the very path listed: resolving links
        // would name the objects behind a linked packs/, and none would match.
        if (it->is_regular_file(ec))
            out.push_back(std::string(folder) + "/" + utf8Of(it->path().lexically_relative(base), /*generic=*/true));
    }
    return out;
}

}  // namespace

PackStore::PackStore(std::string updateFolder, StoreDescription description)
    : folder_(std::move(updateFolder)), description_(description) {}

PackCounts PackStore::counts() const {
    std::lock_guard lock(mu_);
    return counts_;
}

Status PackStore::writeAtomically(const std::string& rel, std::string_view bytes) {
    const std::string path = joinPath(folder_, rel);
    const std::string temp = path + "." + std::to_string(tempCounter_++) + std::string(tempMark);
    if (auto ok = makeDirs(parentFolder(path)); !ok) return ok;
    auto file = File::create(temp, 0644);
    if (!file) return fail(file.error());
    auto written = file->write(bytes);
    if (written) written = file->close();
    if (written) written = replaceFile(temp, path);
    if (!written) (void)removeFile(temp);
    return written;
}

bool PackStore::holds(const std::string& rel, std::string_view bytes) const {
    auto there = readFileAll(joinPath(folder_, rel), static_cast<std::int64_t>(bytes.size()) + 1, Error("too long"));
    return there && *there == bytes;
}

// The index again under the copy's hash (launchers that read copies/ ask for that name: it
// changes whenever the copy does), a link of the one at rel where the file system allows.
Status PackStore::linkByCopy(const std::string& rel, const std::string& copyHash, std::string_view index) {
    const std::string copyRel = packIndexPath(copyHash);
    if (copyRel == rel || holds(copyRel, index)) return {};
    const std::string path = joinPath(folder_, copyRel);
    const std::string temp = path + "." + std::to_string(tempCounter_++) + std::string(tempMark);
    if (auto ok = makeDirs(parentFolder(path)); !ok) return ok;
    if (!linkFile(joinPath(folder_, rel), temp)) return writeAtomically(copyRel, index);
    Status placed = replaceFile(temp, path);
    (void)removeFile(temp);
    return placed;
}

// Two threads packing equal files write the same index; the second rename replaces the first.
Status PackStore::addPack(const Packed& packed) {
    if (!packed.pack) return {};
    {
        std::lock_guard lock(mu_);
        ++counts_.files;
        counts_.chunks += packed.chunks.size();
    }
    if (packed.chunks.empty()) return {};  // more chunks than an index holds: players fetch it whole
    const std::string rel = packIndexPath(packed.hash);
    const std::string index = encodePackIndex(packed.size, packed.gzSize, packed.chunks);
    const bool kept = holds(rel, index);
    if (!kept) {
        if (auto ok = writeAtomically(rel, index); !ok) return ok;
    }
    if (auto ok = linkByCopy(rel, packed.copyHash, index); !ok) return ok;
    std::lock_guard lock(mu_);
    ++(kept ? counts_.indexesKept : counts_.indexesWritten);
    return {};
}

Result<PruneCounts> PackStore::prune(const std::vector<FileEntry>& files) const {
    std::unordered_set<std::string> reached;
    for (const FileEntry& f : files) {
        if (f.Size < description_.threshold) continue;
        reached.insert(packIndexPath(f.Hash));
        if (!f.Copy.empty()) reached.insert(packIndexPath(f.Copy));
    }
    PruneCounts removed;
    auto sweep = [&](const char* folder, const std::unordered_set<std::string>& keep, std::size_t& count) -> Status {
        for (const std::string& rel : filesUnder(folder_, folder)) {
            if (keep.contains(rel)) continue;
            if (auto ok = removeFile(joinPath(folder_, rel)); !ok) return ok;
            if (!rel.ends_with(tempMark)) ++count;
        }
        return {};
    };
    if (auto ok = sweep("packs", reached, removed.packs); !ok) return fail(ok.error());
    // The chunk store that packs replace: no manifest of this layout reaches anything there.
    // bundles/ is not swept here: its objects are reached through the manifest's bundle list.
    for (const char* old : {"chunks", "indexes"}) {
        if (auto ok = sweep(old, {}, removed.oldObjects); !ok) return fail(ok.error());
    }
    return removed;
}

}  // namespace runegate::mkupdate
