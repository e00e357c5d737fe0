#pragma once
// A run's first phase: every file of the manifest looked at, in manifest order, and the list
// of those to fetch. A file the cache vouches for (size and time unchanged, not a full check)
// takes no look of its own; the others are hashed on every core (ordered_checks.h).

#include <string>
#include <vector>

#include "core/cache/hash_cache.h"
#include "core/documents/manifest.h"
#include "core/engine/progress/progress.h"
#include "core/hashing/hash_file.h"
#include "core/platform/context.h"

namespace runegate {

class CheckPhase {
public:
    // threads: 0 means one per core. report may be empty.
    CheckPhase(const std::string& root, HashCache& cache, unsigned threads, ProgressFn report);

    // The entries of files to fetch, by address, in manifest order; the cache records what
    // was hashed.
    Result<std::vector<const FileEntry*>> run(const Context& ctx, const std::vector<FileEntry>& files, bool full);
    // Whether the local file at rel has the entry's content, hashed unless the cache vouches
    // for it (and not full), and recorded. An error means "not current" with the reason.
    Result<bool> checkOne(const std::string& rel, const FileEntry& entry, bool full, const ByteCountFn& onChunk);

private:
    const std::string& root_;
    HashCache& cache_;
    unsigned threads_;
    ProgressFn report_;
};

}  // namespace runegate
