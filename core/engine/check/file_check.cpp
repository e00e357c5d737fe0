#include "core/engine/check/file_check.h"

#include "core/platform/fs.h"

namespace runegate {

std::optional<bool> cacheVouches(const FileInfo& info, const FileEntry& entry, bool full, const cacheEntry* cached) {
    if (full || !cached || !info.isRegular || info.size != entry.Size) return std::nullopt;
    if (cached->Size != info.size || cached->Mtime != info.mtimeNs) return std::nullopt;
    return cached->Hash == entry.Hash;
}

FileCheck examineFile(const std::string& path, const FileEntry& entry, bool full, const cacheEntry* cached,
                      const ByteCountFn& onChunk) {
    auto info = statPath(path);
    if (!info) return {fail(info.error()), std::nullopt};
    // Only a regular file is read: a FIFO or a device (or a link to one) is not current, and the
    // download replaces it.
    if (!info->isRegular || info->size != entry.Size) return {false, std::nullopt};

    if (auto vouched = cacheVouches(*info, entry, full, cached)) return {*vouched, std::nullopt};

    auto hash = HashFile(path, onChunk);
    if (!hash) return {fail(hash.error()), std::nullopt};
    // Remembered whatever the outcome, so a differing file is not hashed again next run.
    return {*hash == entry.Hash, cacheEntry{info->size, info->mtimeNs, *hash}};
}

}  // namespace runegate
