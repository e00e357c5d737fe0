#pragma once
// The decision for one local file, apart from the engine's state, so that it can run on any
// thread: what the file system says of the file, the cached observation of it (if any), and,
// when those don't settle it, a fresh hash.

#include <optional>
#include <string>

#include "core/cache/cache_file.h"
#include "core/hashing/hash_file.h"
#include "core/documents/manifest.h"
#include "core/platform/fs.h"

namespace runegate {

struct FileCheck {
    Result<bool> current = false;       // whether the file has the entry's content; an error means no
    std::optional<cacheEntry> observed;  // a fresh hash to remember, whatever the outcome
};

// The decision that the cached observation settles for a file the system describes as info:
// not a full check, a regular file of the entry's size whose size and time match the cache entry.
// Nothing when the file must be examined.
std::optional<bool> cacheVouches(const FileInfo& info, const FileEntry& entry, bool full, const cacheEntry* cached);

// Examines the file at path against the entry's size and hash. cached (may be null) is
// trusted when not a full check and the file's size and time still match it.
FileCheck examineFile(const std::string& path, const FileEntry& entry, bool full, const cacheEntry* cached,
                      const ByteCountFn& onChunk);

}  // namespace runegate
