#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/platform/sha256.h"
#include "core/store/chunk_verify.h"
#include "core/store/chunk_index.h"
#include "core/store/store_description.h"

namespace runegate {
namespace {

std::string sha(std::string_view data) {
    Sha256 h;
    h.update(data);
    return h.hex();
}

TEST(StoreDescriptionTest, RoundTripsAndRefusesEverythingElse) {
    const std::string text = "gear1 min=16384 avg=65536 max=262144 threshold=1048576";
    auto decoded = decodeStoreDescription(text);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(*decoded, StoreDescription{});
    EXPECT_EQ(encodeStoreDescription(*decoded), text);
    // The edges of what the engine holds.
    EXPECT_TRUE(decodeStoreDescription("gear1 min=4096 avg=8192 max=8193 threshold=4096"));
    EXPECT_TRUE(decodeStoreDescription("gear1 min=16384 avg=65536 max=1048576 threshold=1048576"));

    for (const char* bad : {
             "", "gear1", "gear2 min=16384 avg=65536 max=262144 threshold=1048576",
             "gear1 min=16384 avg=65536 max=262144 threshold=1048576 ",
             "gear1  min=16384 avg=65536 max=262144 threshold=1048576",
             "gear1 min=16384 avg=65536 max=262144",
             "gear1 avg=65536 min=16384 max=262144 threshold=1048576",      // order is fixed
             "gear1 min=016384 avg=65536 max=262144 threshold=1048576",     // leading zero
             "gear1 min=+16384 avg=65536 max=262144 threshold=1048576",
             "gear1 min=16384 avg=65535 max=262144 threshold=1048576",      // avg not a power of two
             "gear1 min=16384 avg=65536 max=16384 threshold=1048576",
             "gear1 min=16384 avg=65536 max=999999999999999 threshold=1048576",
             "gear1 min=16384 avg=65536 max=262144 threshold=100",          // below min
             "gear1 min=16384 avg=65536 max=262144 threshold=1048576000000000000000",
             "GEAR1 min=16384 avg=65536 max=262144 threshold=1048576",
             "gear1 min=16384 avg=65536 max=262144 threshold=",
             "gear1 min=64 avg=128 max=129 threshold=64",                   // chunks the chunker can cut, but
             "gear1 min=4095 avg=8192 max=16384 threshold=1048576",         // too many of them per file,
             "gear1 min=16384 avg=65536 max=1048577 threshold=1048576",     // or too big to hold ahead
             "gear1 min=16384 avg=65536 max=16777216 threshold=1048576",
         }) {
        EXPECT_FALSE(decodeStoreDescription(bad)) << bad;
    }
}

TEST(ChunkFileTest, StoresCompressedOrRawAndGivesBackExactlyTheChunk) {
    const std::string text(50000, 'a');
    std::string noise;
    for (unsigned i = 0, x = 1; i < 50000; ++i) noise += static_cast<char>((x = x * 1103515245 + 12345) >> 23);
    for (const auto& [data, form] : {std::pair{text, 'Z'}, std::pair{noise, 'R'}}) {
        std::string stored = encodeChunk(data, 6);
        EXPECT_EQ(stored[0], form);
        EXPECT_LE(stored.size(), data.size() + 1);
        ChunkRef ref{sha(data), static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(stored.size())};
        auto back = decodeChunk(stored, ref);
        ASSERT_TRUE(back) << back.error().text();
        EXPECT_EQ(*back, data);
    }
}

TEST(ChunkFileTest, RefusesWhatIsNotTheChunk) {
    std::string data;
    for (int i = 0; data.size() < 40000; ++i) data += "line " + std::to_string(i * 7919 % 10007) + "\n";
    data.resize(40000);
    const std::string stored = encodeChunk(data, 6);
    const ChunkRef ref{sha(data), 40000, static_cast<std::uint32_t>(stored.size())};
    std::string flipped = stored;
    flipped[stored.size() / 2] ^= 1;
    const std::string other = encodeChunk(std::string(40000, 'r'), 6);
    struct Case {
        const char* name;
        std::string stored;
        ChunkRef ref;
    };
    const Case cases[] = {
        {"another chunk's bytes", other, ChunkRef{ref.hash, 40000, static_cast<std::uint32_t>(other.size())}},
        {"a flipped byte", flipped, ref},
        {"cut short", stored.substr(0, stored.size() - 1), ChunkRef{ref.hash, 40000, ref.stored - 1}},
        {"inflates past its length", stored, ChunkRef{sha(data.substr(0, 100)), 100, ref.stored}},
        {"inflates short of its length", stored, ChunkRef{ref.hash, 40001, ref.stored}},
        {"stored size differs", stored, ChunkRef{ref.hash, 40000, ref.stored + 1}},
        {"unknown form", "X" + stored.substr(1), ref},
        {"raw with another hash", "R" + data.substr(1) + "x", ChunkRef{ref.hash, 40000, 40001}},
        {"empty", "", ChunkRef{ref.hash, 40000, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(decodeChunk(c.stored, c.ref)) << c.name;
    }
}

TEST(ChunkIndexTest, RoundTripsAndRefusesBrokenIndexes) {
    const ChunkParams p{64, 128, 256};
    const std::vector<ChunkRef> chunks = {
        {sha("a"), 200, 50}, {sha("b"), 64, 65}, {sha("c"), 256, 10}, {sha("d"), 1, 2}};
    const std::int64_t size = 200 + 64 + 256 + 1;
    const std::string index = encodeIndex(size, chunks);
    EXPECT_EQ(index.size(), 20u + 40 * 4);
    EXPECT_LE(static_cast<std::int64_t>(index.size()), indexBound(size, p));
    auto decoded = decodeIndex(index, size, p);
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(*decoded, chunks);
    EXPECT_TRUE(decodeIndex(encodeIndex(0, {}), 0, p));
    EXPECT_TRUE(isStoreHash(sha("a")));
    for (std::string bad : {std::string(63, 'a'), std::string(65, 'a'), "../" + std::string(61, 'a'),
                            std::string(64, 'A'), std::string(63, 'a') + "g", std::string()}) {
        EXPECT_FALSE(isStoreHash(bad)) << bad;
    }

    auto with = [&](std::vector<ChunkRef> c, std::int64_t s) { return encodeIndex(s, c); };
    std::string countOff = index;
    countOff[16] = 5;
    std::string badMagic = index;
    badMagic[0] = 'X';
    struct Case {
        const char* name;
        std::string bytes;
        std::int64_t size;
    };
    const Case cases[] = {
        {"empty", "", size},
        {"header only, cut", index.substr(0, 19), size},
        {"another magic", badMagic, size},
        {"another file size", index, size + 1},
        {"count above the entries", countOff, size},
        {"an entry cut off", index.substr(0, index.size() - 1), size},
        {"trailing byte", index + "x", size},
        {"short chunk before the last", with({{sha("a"), 63, 10}, {sha("b"), 10, 10}}, 73), 73},
        {"chunk past max", with({{sha("a"), 257, 10}}, 257), 257},
        {"empty chunk", with({{sha("a"), 200, 10}, {sha("b"), 0, 1}}, 200), 200},
        {"stored form too big", with({{sha("a"), 100, 102}}, 100), 100},
        {"stored form empty", with({{sha("a"), 100, 0}}, 100), 100},
        {"lengths short of the size", with({{sha("a"), 100, 10}}, 101), 101},
        {"no chunks for a file", with({}, 5), 5},
        {"more chunks than the size allows", with(std::vector<ChunkRef>(4, {sha("a"), 64, 10}), 256), 200},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(decodeIndex(c.bytes, c.size, p)) << c.name;
    }
}

// However big the file, an index holds at most mostIndexChunks chunks: one more is refused
// even where the file's size and min would allow it.
TEST(ChunkIndexTest, RefusesMoreChunksThanAnIndexMayHold) {
    const ChunkParams p{64, 128, 256};
    for (const std::size_t count : {mostIndexChunks, mostIndexChunks + 1}) {
        const std::vector<ChunkRef> chunks(count, ChunkRef{sha("a"), 64, 10});
        const auto size = static_cast<std::int64_t>(count * 64);
        const std::string index = encodeIndex(size, chunks);
        EXPECT_EQ(static_cast<bool>(decodeIndex(index, size, p)), count == mostIndexChunks) << count;
        EXPECT_EQ(static_cast<std::int64_t>(index.size()) <= indexBound(size, p), count == mostIndexChunks) << count;
    }
}

}  // namespace
}  // namespace runegate
