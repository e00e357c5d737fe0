#include <new>

#include "core/engine/engine.h"
#include "core/platform/fs.h"

namespace runegate {

Result<bool> Engine::fileOK(const std::string& rel, const FileEntry& entry, bool full, const ChunkFn& onChunk) {
    std::string path = joinPath(Root, rel);
    auto info = statPath(path);
    if (!info) return std::unexpected(info.error());
    if (info->isDir || info->size != entry.Size) return false;

    auto cached = cache.find(rel);
    if (!full && cached != cache.end() && cached->second.Size == info->size && cached->second.Mtime == info->mtimeNs)
        return cached->second.Hash == entry.Hash;

    auto hash = HashFile(path, onChunk);
    if (!hash) return std::unexpected(hash.error());
    // Remembered whatever the outcome, so a differing file is not hashed again next run.
    cache[rel] = cacheEntry{info->size, info->mtimeNs, *hash};
    return *hash == entry.Hash;
}

void Engine::loadCache() {
    cache = HashCache{};
    try {
        (void)ReadJSON(CacheFile, cache);  // advisory: a missing or broken file leaves it empty
    } catch (const std::bad_alloc&) {      // nor may a cache too large for this machine stop a run
        cache = HashCache{};
    }
}

void Engine::saveCache() { (void)WriteJSON(CacheFile, cache, false); }

}  // namespace runegate
