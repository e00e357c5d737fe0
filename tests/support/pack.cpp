/*
 * Builds a pack in memory: each chunk that forEachChunk cuts is compressed on its own and appended
 * to gz, while its hash, sizes and offset are collected for the index.
 */
#include "support/pack.h"

#include <stdexcept>

#include "core/platform/sha256.h"
#include "support/gzip.h"
#include "support/string_reader.h"

namespace runegate::testing {

Pack makePack(const std::string& content, const ChunkParams& p, int level) {
    Pack pack;
    StringReader source(content);
    auto cut = forEachChunk(source, p, [&](std::span<const char> chunk) -> Status {
        const std::string member = gzipBytes(std::string_view(chunk.data(), chunk.size()), level);
        Sha256 sha;
        sha.update(chunk);
        // The hash covers the uncompressed chunk. The offset is gz's length before the append
        // below, so the order matters: members of 100 and 80 bytes get offsets 0 and 100.
        pack.chunks.push_back(PackChunk{sha.hex(), static_cast<std::uint32_t>(chunk.size()),
                                        static_cast<std::int64_t>(pack.gz.size()),
                                        static_cast<std::uint32_t>(member.size())});
        pack.gz += member;
        return {};
    });
    if (!cut) throw std::runtime_error("makePack: " + cut.error().text());
    pack.index = encodePackIndex(static_cast<std::int64_t>(content.size()), static_cast<std::int64_t>(pack.gz.size()),
                                 pack.chunks);
    return pack;
}

}  // namespace runegate::testing
