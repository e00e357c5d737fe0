#pragma once
// The chunk store beside an update folder: chunks/<h0h1>/<h> and indexes/<h0h1>/<h>
// (core/store/chunk_index.h). A file version is added once; a chunk is written only when no
// file put it there before, so publishing a patch adds only what changed. An object already
// there is read before it is reused: one whose bytes don't match its name is written again.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/documents/manifest.h"
#include "core/platform/error.h"
#include "core/store/chunk_index.h"
#include "core/store/store_description.h"

namespace runegate::mkupdate {

struct StoreCounts {
    std::size_t files = 0;         // files with an index
    std::size_t chunksNew = 0;
    std::size_t chunksReused = 0;  // already in the store
    std::int64_t bytesNew = 0;     // stored bytes of the new chunks
};

struct PruneCounts {
    std::size_t chunks = 0;
    std::size_t indexes = 0;
};

class ChunkStoreWriter {
public:
    ChunkStoreWriter(std::string updateFolder, StoreDescription description, int level);

    // Adds the file at source (its SHA-256 hash, size bytes) when it is at least the threshold;
    // a file version already indexed costs nothing. Safe to call from several threads.
    Status addFile(const std::string& source, const std::string& hash, std::int64_t size);
    StoreCounts counts() const;

    // Removes every chunk and index that files (the manifest's) do not reach, and leftover
    // temporary files of an interrupted run.
    Result<PruneCounts> prune(const std::vector<FileEntry>& files) const;

private:
    std::optional<std::uint32_t> storedChunk(const std::string& rel, ChunkRef ref) const;
    bool indexedWhole(const std::string& rel, std::int64_t size) const;
    Status writeChunk(std::span<const char> chunk, const std::string& hash, std::uint32_t& stored);
    Status writeAtomically(const std::string& rel, std::span<const char> bytes);

    std::string folder_;
    StoreDescription description_;
    int level_;
    mutable std::mutex mu_;
    StoreCounts counts_;                    // guarded by mu_
    std::atomic<std::uint64_t> tempCounter_{0};
};

}  // namespace runegate::mkupdate
