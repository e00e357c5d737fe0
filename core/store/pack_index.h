#pragma once
// A big file's pack index, at packs/<h0h1>/<h> where h is the SHA-256 of the whole file.
// The file's gzip copy (files/<path>.gz) is then a pack: consecutive gzip members, one per
// chunk of the file as the chunker cuts it, so that a run of chunks can be fetched by one
// Range request and each member inflated and checked on its own, while a plain gzip reader
// still reads the whole copy as one file. The index says where each chunk's member lies.
// Binary, integers little-endian:
//   8 bytes  "RGTPCK1\n"
//   8 bytes  the file's size
//   8 bytes  the size of its gzip copy
//   4 bytes  the number of chunks, n
//   n times  32 bytes SHA-256 of the chunk's bytes, 4 bytes its length,
//            8 bytes its member's offset in the gzip copy, 4 bytes the member's length
// Members follow one another from offset 0 to the copy's end. An index holds at most
// mostPackChunks chunks; a file cut into more has none and is fetched whole.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/error.h"
#include "core/store/chunker.h"
#include "core/store/store_hash.h"

namespace runegate {

inline constexpr std::size_t mostPackChunks = std::size_t{1} << 17;

struct PackChunk {
    std::string hash;          // SHA-256 of the chunk's bytes, lower-case hex
    std::uint32_t length = 0;  // its bytes
    std::int64_t offset = 0;   // where its gzip member begins in the gzip copy
    std::uint32_t member = 0;  // the member's bytes

    bool operator==(const PackChunk&) const = default;
};

std::string packIndexPath(std::string_view fileHash);

std::string encodePackIndex(std::int64_t fileSize, std::int64_t gzSize, const std::vector<PackChunk>& chunks);

// The most bytes that the pack index of a file of fileSize bytes cut with p can take.
std::int64_t packIndexBound(std::int64_t fileSize, const ChunkParams& p);

// The most bytes a gzip member of a chunk of length bytes can take as mkupdate writes it
// (a plain header, deflate's worst case, the trailer), with room to spare.
std::uint32_t memberBound(std::uint32_t length);

// Strict: the exact layout above for a file of fileSize bytes whose gzip copy has gzSize
// bytes, cut with p: at most mostPackChunks chunks, every chunk of 1 to p.max bytes and all
// but the last at least p.min, lengths adding up to fileSize, members of 1 to
// memberBound(length) bytes lying end to end from 0 to gzSize.
Result<std::vector<PackChunk>> decodePackIndex(std::string_view bytes, std::int64_t fileSize, std::int64_t gzSize,
                                               const ChunkParams& p);

}  // namespace runegate
