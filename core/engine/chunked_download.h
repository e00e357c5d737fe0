#pragma once
// Patching a big game file by runs of its pack (core/store/pack_index.h): the file's pack
// index, the chunks that the local copy already holds taken from it, the others fetched as
// runs of consecutive gzip members, one range request each, and the new file assembled in
// order into the temporary file and verified as a whole exactly as a gzip download is.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/store/chunker.h"
#include "core/store/pack_index.h"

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
LocalChunks localChunks(const std::string& path, const ChunkParams& p, const std::vector<PackChunk>& wanted);

// Consecutive members of a pack fetched by one range request: members [first, last), the
// bytes [begin, end) of the gzip copy.
struct MemberRun {
    std::size_t first = 0;
    std::size_t last = 0;
    std::int64_t begin = 0;
    std::int64_t end = 0;

    bool operator==(const MemberRun&) const = default;
};

// What a request and its response head are worth in bytes.
inline constexpr std::int64_t requestCost = 2048;

// The runs that fetch every member for which needed is true, in order: a gap of fewer than
// runGapLimit bytes is fetched with its neighbours, and no run grows past runSpanLimit bytes.
std::vector<MemberRun> planRuns(const std::vector<PackChunk>& chunks, const std::vector<bool>& needed);

// Whether the runs (with requestCost each) cost at most three quarters of the gzip copy of
// gzSize bytes: otherwise the copy, one request, is fetched whole.
bool runsSaveEnough(const std::vector<MemberRun>& runs, std::int64_t gzSize);

}  // namespace runegate
