#pragma once
// One game file's entry in the update folder: its gzip copy, made in the same pass that
// measures and hashes it. With a store, a file of its threshold or more is written as a pack
// (core/store/pack_index.h): one gzip member per chunk, the chunks hashed on the way.

#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/error.h"
#include "core/store/pack_index.h"
#include "core/store/store_description.h"

namespace runegate::mkupdate {

struct Packed {
    std::int64_t size = 0;    // bytes read from the source
    std::string hash;         // their SHA-256, lower-case hex
    std::int64_t gzSize = 0;  // bytes of the gzip copy written
    std::string copyHash;     // their SHA-256: the copy's name under copies/
    bool pack = false;        // the copy is a pack
    std::vector<PackChunk> chunks;  // a pack's chunks; none when more than an index holds
};

// Streams source into a gzip file at gzPath (its folders created) at the given level,
// hashing as it reads; a pack when store is given and the file is at least its threshold.
// The copy is written beside gzPath and renamed over it, so a copy already there (a rebuild)
// is replaced in one step; on failure the partial copy is removed and gzPath left as it was.
Result<Packed> packFile(const std::string& source, const std::string& gzPath, int level,
                        const StoreDescription* store);

}  // namespace runegate::mkupdate
