#include <new>

#include "core/engine/engine.h"
#include "core/engine/file_check.h"
#include "core/platform/fs.h"

namespace runegate {

Result<bool> Engine::fileOK(const std::string& rel, const FileEntry& entry, bool full, const ByteCountFn& onChunk) {
    FileCheck check = examineFile(joinPath(Root, rel), entry, full, cache.find(rel), onChunk);
    if (check.observed) cache.set(rel, *check.observed);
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

void Engine::saveCache() {
    // A run that changed no entry of a cache read from a file in the written form would write
    // the very same bytes: nothing to encode, compare or write. (The folder lock keeps other
    // launchers from changing the file meanwhile.)
    if (cache.matchesFile()) return;
    (void)WriteJSON(CacheFile, cache, false);
}

}  // namespace runegate
