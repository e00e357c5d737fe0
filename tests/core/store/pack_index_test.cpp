/*
 * Encodes chunk lists into pack indexes and checks which byte strings the decoder takes back for a
 * given file size, gzip copy size and chunk limits. packOf lays members end to end, so its lists
 * are well formed unless a test bends them or passes unusable lengths. The refusal cases hand the
 * decoder sizes that agree with the header, save where the sizes themselves are the fault, so that
 * a refusal points at the rule named in the row.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/sha256.h"
#include "core/store/pack_index.h"

namespace runegate {
namespace {

std::string sha(std::string_view data) {
    Sha256 h;
    h.update(data);
    return h.hex();
}

// Chunks of the given lengths whose members take `member` bytes each, end to end.
std::vector<PackChunk> packOf(const std::vector<std::uint32_t>& lengths, std::uint32_t member = 40) {
    std::vector<PackChunk> chunks;
    std::int64_t offset = 0;
    for (std::uint32_t length : lengths) {
        // The chunk's position is what gets hashed, so chunks of equal length still have different
        // hashes.
        chunks.push_back({sha(std::to_string(chunks.size())), length, offset, member});
        offset += member;
    }
    return chunks;
}

TEST(PackIndexTest, RoundTripsAndRefusesBrokenIndexes) {
    const ChunkParams p{64, 128, 256};
    // The last chunk is 1 byte, below min 64, which is allowed at the end of a file. Its 40-byte
    // member is longer than the chunk itself and still passes.
    const std::vector<PackChunk> chunks = packOf({200, 64, 256, 1});
    const std::int64_t size = 200 + 64 + 256 + 1;
    const std::int64_t gz = 4 * 40;
    const std::string index = encodePackIndex(size, gz, chunks);
    // A 28-byte header and 48 bytes for each of the four chunks: 220 bytes.
    EXPECT_EQ(index.size(), 28u + 48 * 4);
    EXPECT_LE(static_cast<std::int64_t>(index.size()), packIndexBound(size, p));
    auto decoded = decodePackIndex(index, size, gz, p);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(*decoded, chunks);
    EXPECT_EQ(packIndexPath(sha("a")), "packs/" + sha("a").substr(0, 2) + "/" + sha("a"));

    std::vector<PackChunk> gap = packOf({200, 64});
    // The second member moves from 40 to 41, and its case gives a gzip size of 81 so that the end
    // still matches. The overlap below is the mirror image, with 39 and 79.
    gap[1].offset += 1;
    std::vector<PackChunk> overlap = packOf({200, 64});
    overlap[1].offset -= 1;
    std::string countOff = index;
    // Byte 24 lies in the header's chunk count, so the index now claims more than its four
    // entries.
    countOff[24] = 5;
    std::string badMagic = index;
    badMagic[0] = 'X';
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t size;
        std::int64_t gz;
    };
    const Case cases[] = {
        {"empty", "", size, gz},
        {"header cut", index.substr(0, 27), size, gz},
        {"another magic", badMagic, size, gz},
        {"another file size", index, size + 1, gz},
        {"another gzip copy size", index, size, gz + 1},
        {"count above the entries", countOff, size, gz},
        {"an entry cut off", index.substr(0, index.size() - 1), size, gz},
        {"trailing byte", index + "x", size, gz},
        {"short chunk before the last", encodePackIndex(73, 80, packOf({63, 10})), 73, 80},
        {"chunk past max", encodePackIndex(257, 40, packOf({257})), 257, 40},
        {"empty chunk", encodePackIndex(200, 80, packOf({200, 0})), 200, 80},
        {"empty member", encodePackIndex(100, 0, packOf({100}, 0)), 100, 0},
        {"member past its bound", encodePackIndex(100, 1000, packOf({100}, 1000)), 100, 1000},
        {"a gap between members", encodePackIndex(264, 81, gap), 264, 81},
        {"members overlapping", encodePackIndex(264, 79, overlap), 264, 79},
        {"lengths short of the size", encodePackIndex(101, 40, packOf({100})), 101, 40},
        {"no chunks for a file", encodePackIndex(5, 0, {}), 5, 0},
        {"more chunks than the size allows", encodePackIndex(200, 160, packOf({64, 64, 64, 64})), 200, 160},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(decodePackIndex(c.bytes, c.size, c.gz, p)) << c.name;
    }
}

// However big the file, an index holds at most mostPackChunks chunks.
TEST(PackIndexTest, RefusesMoreChunksThanAnIndexMayHold) {
    const ChunkParams p{64, 128, 256};
    for (const std::size_t count : {mostPackChunks, mostPackChunks + 1}) {
        // Chunks of exactly min length keep the lengths and offsets valid at both counts, leaving
        // the count as the difference between acceptance and refusal.
        const std::vector<PackChunk> chunks = packOf(std::vector<std::uint32_t>(count, 64));
        const auto size = static_cast<std::int64_t>(count * 64);
        const auto gz = static_cast<std::int64_t>(count * 40);
        const std::string index = encodePackIndex(size, gz, chunks);
        EXPECT_EQ(static_cast<bool>(decodePackIndex(index, size, gz, p)), count == mostPackChunks) << count;
    }
}

}  // namespace
}  // namespace runegate
