/*
 * Checks the SHA-256 class against known digests, then HashFile, which reads a file in chunks,
 * reports each chunk's size to an optional callback and returns the digest in hex or an error.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/hashing/hash_file.h"
#include "core/platform/sha256.h"
#include "support/temp_dir.h"

namespace runegate {
namespace {

using testing::TempDir;
using testing::writeFile;

TEST(Sha256Test, KnownDigests) {
    struct Row {
        std::string input;
        std::string digest;
    };
    const std::vector<Row> rows = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.input.substr(0, 8));
        Sha256 whole;
        whole.update(row.input);
        EXPECT_EQ(whole.hex(), row.digest);
        // The same digest when fed in uneven pieces.
        Sha256 pieces;
        // 333 is no multiple of SHA-256's 64-byte block, so pieces end inside blocks and the rest
        // must be carried over. The million bytes make 3003 full pieces and a last one of 1 byte;
        // the empty input makes no update call at all.
        for (std::size_t i = 0; i < row.input.size(); i += 333) pieces.update(std::string_view(row.input).substr(i, 333));
        EXPECT_EQ(pieces.hex(), row.digest);
    }
}

TEST(HashFileTest, ReportsEachChunkAndDigest) {
    TempDir dir;
    writeFile(dir.file("empty"), "");
    writeFile(dir.file("big"), std::string(600000, 'a'));

    std::vector<std::int64_t> chunks;
    auto onChunk = [&](std::int64_t n) { chunks.push_back(n); };

    auto empty = HashFile(dir.file("empty"), onChunk);
    ASSERT_TRUE(empty) << empty.error().text();
    EXPECT_EQ(*empty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    // An empty file gives a digest but no callback, and the list stays empty for the next file.
    EXPECT_TRUE(chunks.empty());

    auto big = HashFile(dir.file("big"), onChunk);
    ASSERT_TRUE(big) << big.error().text();
    EXPECT_EQ(*big, "ded93777580eeaa7d906cb0f16b9706b1000067eaf0f3b6c1d03a8bc6a15bf15");
    // Chunks are 256 KiB: 600000 = 2 * 262144 + 75712, so the last call reports the remainder and
    // not a full buffer.
    EXPECT_EQ(chunks, (std::vector<std::int64_t>{262144, 262144, 75712}));

    EXPECT_TRUE(HashFile(dir.file("big"), nullptr));  // no callback is fine
}

TEST(HashFileTest, MissingFileFails) {
    TempDir dir;
    auto hash = HashFile(dir.file("nothing-here"), nullptr);
    ASSERT_FALSE(hash);
    // The message must name the file that couldn't be read.
    EXPECT_NE(hash.error().text().find("nothing-here"), std::string::npos);
}

}  // namespace
}  // namespace runegate
