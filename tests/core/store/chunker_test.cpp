#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/platform/sha256.h"
#include "core/store/chunker.h"
#include "support/string_reader.h"

namespace runegate {
namespace {

using testing::StringReader;

// splitmix64: the same bytes on every platform and compiler.
std::string pseudoRandom(std::size_t size, std::uint64_t seed) {
    std::string out(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        seed += 0x9e3779b97f4a7c15;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        out[i] = static_cast<char>((z ^ (z >> 31)) & 0xff);
    }
    return out;
}

// The end offsets of every chunk, as forEachChunk cuts text read in pieces of `piece` bytes.
std::vector<std::size_t> cutPoints(const std::string& text, const ChunkParams& p, std::size_t piece = 1 << 20) {
    StringReader source(text, piece);
    std::vector<std::size_t> ends;
    std::size_t at = 0;
    auto ok = forEachChunk(source, p, [&](std::span<const char> chunk) -> Status {
        EXPECT_EQ(std::string_view(chunk.data(), chunk.size()), std::string_view(text).substr(at, chunk.size()));
        at += chunk.size();
        ends.push_back(at);
        return {};
    });
    EXPECT_TRUE(ok);
    return ends;
}

TEST(ChunkerTest, GearTableIsTheDocumentedOne) {
    for (int i = 0; i < 256; ++i) {
        Sha256 sha;
        std::string seed = "runegate gear " + std::to_string(i);
        sha.update(seed);
        std::uint64_t expected = std::stoull(sha.hex().substr(0, 16), nullptr, 16);
        ASSERT_EQ(gearTable[i], expected) << i;
    }
}

// The cut points are part of the store format: these must hold on every build for ever.
TEST(ChunkerTest, CutsAtTheFixedPoints) {
    std::string text = pseudoRandom(2 << 20, 7);
    const std::vector<std::size_t> expected = {
        20703,   101672,  161063,  230640,  296287,  362850,  452128,  524205,  550181,  619420,  697674,
        714231,  796071,  864865,  957611,  1028963, 1063910, 1150889, 1248216, 1316919, 1382565, 1458276,
        1530264, 1620644, 1689270, 1711837, 1783667, 1956044, 1983708, 2058246, 2097152};
    EXPECT_EQ(cutPoints(text, ChunkParams{}), expected);
    // Read in small, odd pieces the cuts are the same.
    EXPECT_EQ(cutPoints(text, ChunkParams{}, 4093), expected);
}

TEST(ChunkerTest, KeepsToMinAndMax) {
    const ChunkParams p{64, 256, 1024};
    for (std::string text : {pseudoRandom(100000, 1), std::string(100000, 'z')}) {
        auto ends = cutPoints(text, p);
        ASSERT_FALSE(ends.empty());
        EXPECT_EQ(ends.back(), text.size());
        for (std::size_t i = 0; i < ends.size(); ++i) {
            std::size_t length = ends[i] - (i == 0 ? 0 : ends[i - 1]);
            EXPECT_LE(length, p.max);
            if (i + 1 < ends.size()) {
                EXPECT_GE(length, p.min);
            }
        }
    }
    EXPECT_EQ(cutPoints(std::string(100000, 'z'), p).size(), 100000u / 1024 + 1);  // no content, forced cuts
    EXPECT_TRUE(cutPoints("", p).empty());
}

// An edit moves the cuts near it and no others: every cut from the second one after the edit
// on is the old cut moved by the change in length.
TEST(ChunkerTest, EditsMoveNoLaterCut) {
    const std::string old = pseudoRandom(3 << 20, 11);
    const std::size_t at = 1'000'003;
    struct Case {
        const char* name;
        std::string edited;
        long shift;
    };
    const Case cases[] = {
        {"insert", old.substr(0, at) + pseudoRandom(5000, 99) + old.substr(at), 5000},
        {"delete", old.substr(0, at) + old.substr(at + 7777), -7777},
        {"overwrite", old.substr(0, at) + pseudoRandom(300, 5) + old.substr(at + 300), 0},
    };
    const auto before = cutPoints(old, ChunkParams{});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto after = cutPoints(c.edited, ChunkParams{});
        std::size_t later = 0;
        for (std::size_t end : before) later += end > at + 7777 + 256 * 1024;
        ASSERT_GT(later, 10u);
        for (std::size_t end : before) {
            if (end <= at + 7777 + 256 * 1024) continue;
            EXPECT_TRUE(std::ranges::find(after, static_cast<std::size_t>(end + c.shift)) != after.end()) << end;
        }
        for (std::size_t end : before) {
            if (end < at) {
                EXPECT_TRUE(std::ranges::find(after, end) != after.end()) << end;
            }
        }
    }
}

TEST(ChunkerTest, RefusesUnusableParams) {
    EXPECT_TRUE(usableParams(ChunkParams{}));
    EXPECT_TRUE(usableParams(ChunkParams{64, 128, 129}));
    EXPECT_FALSE(usableParams(ChunkParams{63, 128, 256}));
    EXPECT_FALSE(usableParams(ChunkParams{64, 96, 256}));       // avg not a power of two
    EXPECT_FALSE(usableParams(ChunkParams{128, 128, 256}));
    EXPECT_FALSE(usableParams(ChunkParams{64, 128, 128}));
    EXPECT_FALSE(usableParams(ChunkParams{64, 128, (16 << 20) + 1}));
}

}  // namespace
}  // namespace runegate
