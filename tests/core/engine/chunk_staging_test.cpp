#include <gtest/gtest.h>

#include <filesystem>

#include "core/engine/chunk_staging.h"
#include "core/platform/fs.h"
#include "support/noise.h"
#include "support/temp_dir.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

// The bytes of every file under folder.
std::int64_t bytesUnder(const std::string& folder) {
    std::int64_t total = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(fsPath(folder)))
        if (e.is_regular_file()) total += static_cast<std::int64_t>(e.file_size());
    return total;
}

// Downloads of two file versions that stage at once, after an earlier run left chunks behind,
// share one bound: the folder never holds more, and a file's chunks removed make room again.
TEST(ChunkStagingTest, TheBoundHoldsForTheWholeFolder) {
    constexpr std::size_t chunkSize = 1000;
    TempDir root;
    const std::string staging = root.file(std::string(stagingFolderName));
    writeFile(joinPath(joinPath(staging, sha256Hex("earlier")), sha256Hex("left")), noise(chunkSize, 1));
    StagingRoom room(4 * chunkSize);  // the leftover and three more
    ChunkStaging a(root.path(), sha256Hex("a"), room), b(root.path(), sha256Hex("b"), room);
    auto keep = [](ChunkStaging& s, int seed) {
        const std::string stored = noise(chunkSize, seed);
        s.keep(ChunkRef{sha256Hex(stored), chunkSize, chunkSize}, stored);
    };
    int seed = 10;
    for (int round = 0; round < 3; ++round) {
        keep(a, ++seed);
        keep(b, ++seed);
        EXPECT_LE(bytesUnder(staging), 4 * static_cast<std::int64_t>(chunkSize)) << round;
    }
    EXPECT_EQ(bytesUnder(staging), 4 * static_cast<std::int64_t>(chunkSize));

    const std::int64_t before = bytesUnder(staging);
    a.clear();
    const std::int64_t freed = before - bytesUnder(staging);
    ASSERT_GT(freed, 0);
    keep(b, ++seed);
    EXPECT_EQ(bytesUnder(staging), before - freed + static_cast<std::int64_t>(chunkSize));
}

}  // namespace
}  // namespace runegate
