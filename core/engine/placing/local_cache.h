#pragma once
// What the engine knows of the local files (Runegate.cache): read at the start of a run,
// written at its end. The checking phase reads and records on the run's own thread alone;
// downloads note what they put in place from any thread.

#include <mutex>
#include <string>

#include "core/cache/cache_file.h"
#include "core/cache/hash_cache.h"
#include "core/platform/fs.h"

namespace runegate {

class LocalCache {
public:
    // file: where the cache is kept (the engine's setting, which outlives this).
    explicit LocalCache(const std::string& file) : file_(file) {}

    // Reads the file anew; a missing, broken or overlarge one leaves the cache empty.
    void load();
    // Writes the file, unless it already holds exactly these entries.
    void save();
    // The entries, for a phase in which no download runs.
    HashCache& entries() { return entries_; }
    // Records what the file at rel, just put in place with content hash, looks like.
    void notePlaced(const std::string& rel, const FileInfo& info, const std::string& hash);
    // Forgets the file at rel, which is gone.
    void forget(const std::string& rel);

private:
    const std::string& file_;
    std::mutex mu_;  // held by notePlaced: downloads on several threads at once
    HashCache entries_;
};

}  // namespace runegate
