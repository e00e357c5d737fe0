#pragma once
// The pack indexes beside an update folder: packs/<h0h1>/<h> (core/store/pack_index.h), one
// per big file version, its pack being the file's gzip copy, and the same index under the
// copy's own hash (its name in copies/). An index already there is read
// before it is reused: one whose bytes are not exactly what this build writes (damaged, or
// written for a copy made at another level) is written again.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/documents/manifest.h"
#include "core/platform/error.h"
#include "core/store/store_description.h"
#include "tools/mkupdate/pack_file.h"

namespace runegate::mkupdate {

struct PackCounts {
    std::size_t files = 0;           // gzip copies written as packs
    std::size_t chunks = 0;          // their members
    std::size_t indexesWritten = 0;
    std::size_t indexesKept = 0;     // already there with the right bytes
};

struct PruneCounts {
    std::size_t packs = 0;       // pack indexes
    std::size_t oldObjects = 0;  // chunks/ and indexes/ of the store that packs replace
};

class PackStore {
public:
    PackStore(std::string updateFolder, StoreDescription description);

    const StoreDescription& description() const { return description_; }

    // Writes the index of packed when it is a pack that an index can describe. Safe to call
    // from several threads.
    Status addPack(const Packed& packed);
    PackCounts counts() const;

    // Removes every pack index that files (the manifest's) do not reach, every object of the
    // older chunk store, and leftover temporary files of an interrupted run.
    Result<PruneCounts> prune(const std::vector<FileEntry>& files) const;

private:
    bool holds(const std::string& rel, std::string_view bytes) const;
    Status writeAtomically(const std::string& rel, std::string_view bytes);
    Status linkByCopy(const std::string& rel, const std::string& copyHash, std::string_view index);

    std::string folder_;
    StoreDescription description_;
    mutable std::mutex mu_;
    PackCounts counts_;  // guarded by mu_
    std::atomic<std::uint64_t> tempCounter_{0};
};

}  // namespace runegate::mkupdate
