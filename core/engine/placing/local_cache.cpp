#include "core/engine/placing/local_cache.h"

#include <new>

namespace runegate {

void LocalCache::load() {
    entries_ = HashCache{};
    try {
        (void)ReadJSON(file_, entries_);  // advisory: a missing or broken file leaves it empty
    } catch (const std::bad_alloc&) {     // nor may a cache too large for this machine stop a run
        entries_ = HashCache{};
    }
}

void LocalCache::save() {
    // A run that changed no entry of a cache read from a file in the written form would write
    // the very same bytes: nothing to encode, compare or write. (The folder lock keeps other
    // launchers from changing the file meanwhile.)
    if (entries_.matchesFile()) return;
    (void)WriteJSON(file_, entries_, false);
}

void LocalCache::notePlaced(const std::string& rel, const FileInfo& info, const std::string& hash) {
    std::lock_guard lock(mu_);
    entries_[rel] = cacheEntry{info.size, info.mtimeNs, hash};
}

void LocalCache::forget(const std::string& rel) {
    std::lock_guard lock(mu_);
    entries_.erase(rel);
}

}  // namespace runegate
