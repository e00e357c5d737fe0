#pragma once
// A file version's index in the store, at indexes/<h0h1>/<h> where h is the SHA-256 of the
// whole file: its chunks in order. Binary, integers little-endian:
//   8 bytes  "RGTIDX1\n"
//   8 bytes  the file's size
//   4 bytes  the number of chunks, n
//   n times  32 bytes SHA-256 of the chunk's bytes, 4 bytes its length,
//            4 bytes the size of its stored form (chunk_verify.h)
// Chunks lie at chunks/<h0h1>/<h>, h the chunk's SHA-256 in hex. An index holds at most
// mostIndexChunks chunks, so that a file's index in memory stays within a few tens of MiB;
// a file cut into more has no index, and is fetched whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/error.h"
#include "core/store/chunker.h"
#include "core/store/store_hash.h"

namespace runegate {

inline constexpr std::size_t mostIndexChunks = std::size_t{1} << 17;

struct ChunkRef {
    std::string hash;          // SHA-256 of the chunk's bytes, lower-case hex
    std::uint32_t length = 0;  // its bytes
    std::uint32_t stored = 0;  // bytes of its stored form

    bool operator==(const ChunkRef&) const = default;
};

std::string chunkPath(std::string_view hash);
std::string indexPath(std::string_view fileHash);

std::string encodeIndex(std::int64_t fileSize, const std::vector<ChunkRef>& chunks);

// The most bytes that the index of a file of fileSize bytes cut with p can take.
std::int64_t indexBound(std::int64_t fileSize, const ChunkParams& p);

// Strict: the exact layout above for a file of fileSize bytes cut with p: at most
// mostIndexChunks chunks, every chunk of 1 to
// p.max bytes, all but the last at least p.min, lengths adding up to the size, stored forms
// of 1 to length + 1 bytes.
Result<std::vector<ChunkRef>> decodeIndex(std::string_view bytes, std::int64_t fileSize, const ChunkParams& p);

}  // namespace runegate
