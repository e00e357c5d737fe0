#pragma once
// Fetching a game file through the update folder's chunk store (core/store/): the file's
// index, the chunks that the local copy already holds taken from it, only the others fetched,
// the new file assembled in order into the temporary file and verified as a whole exactly as
// a gzip download is.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/platform/error.h"
#include "core/engine/chunk_staging.h"
#include "core/store/chunk_index.h"

namespace runegate {

// Where a chunk lies in the local copy.
struct LocalChunk {
    std::int64_t offset = 0;
    std::uint32_t length = 0;
};

// Where the local copy holds chunks that wanted names, by hash (views of wanted's hashes).
// The file at path is cut with p; only wanted's chunks are kept, so the map holds no more
// entries than the index however big the local copy. Empty when there is no readable file.
using LocalChunks = std::unordered_map<std::string_view, LocalChunk>;
LocalChunks localChunks(const std::string& path, const ChunkParams& p, const std::vector<ChunkRef>& wanted);

// What the chunks found neither locally nor staged cost: their stored bytes and how many
// requests.
struct ChunkPlan {
    std::int64_t bytes = 0;
    std::int64_t requests = 0;
};
ChunkPlan planFetch(const std::vector<ChunkRef>& chunks, const LocalChunks& local, const ChunkStaging& staged);

// Whether fetching by plan (after an index of indexSize bytes) beats fetching the whole gzip
// copy of gzSize bytes of a file of fileSize bytes, counting a fixed cost per request: one
// request beats thousands when little is shared. A big file goes by chunks when they cost
// about what the gzip copy does, so that its download can be resumed.
bool chunksSaveEnough(const ChunkPlan& plan, std::int64_t gzSize, std::int64_t fileSize, std::int64_t indexSize);

}  // namespace runegate
