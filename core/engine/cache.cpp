#include <new>

#include "core/engine/engine.h"
#include "core/engine/file_check.h"
#include "core/platform/fs.h"

namespace runegate {

Result<bool> Engine::fileOK(const std::string& rel, const FileEntry& entry, bool full, const ChunkFn& onChunk) {
    auto cached = cache.find(rel);
    FileCheck check = examineFile(joinPath(Root, rel), entry, full, cached == cache.end() ? nullptr : &cached->second, onChunk);
    if (check.observed) cache[rel] = *check.observed;
    return check.current;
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
