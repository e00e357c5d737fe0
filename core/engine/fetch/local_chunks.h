#pragma once
// The chunks of a big file's new version that its local copy already holds, and the new
// file's bytes assembled in order from them and from the chunks staged for it.

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/engine/placing/chunk_staging.h"
#include "core/platform/fs.h"
#include "core/platform/reader.h"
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

// The new file's bytes in order: each chunk read from the local copy where it has it, the
// others from the staging folder. One chunk is held here at a time.
class ChunkAssembler : public Reader {
public:
    ChunkAssembler(const std::vector<PackChunk>& chunks, const LocalChunks& local, File* localFile,
                   const ChunkStaging& staging)
        : chunks_(chunks), local_(local), localFile_(localFile), staging_(staging) {}

    Result<std::size_t> read(std::span<char> buffer) override;

private:
    Result<std::string> load(const PackChunk& chunk);

    const std::vector<PackChunk>& chunks_;
    const LocalChunks& local_;
    File* localFile_;
    const ChunkStaging& staging_;
    std::size_t next_ = 0;
    std::string current_;
    std::size_t pos_ = 0;
};

}  // namespace runegate
