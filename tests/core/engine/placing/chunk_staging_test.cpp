#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "core/engine/placing/chunk_staging.h"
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
        (void)s.keep(PackChunk{sha256Hex(stored), chunkSize, 0, 0}, stored);  // refused once the bound is reached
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


// Every file under folder, by "/"-separated relative path, links not followed.
std::set<std::string> filesUnder(const std::string& folder) {
    std::set<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(fsPath(folder)))
        if (e.is_regular_file()) found.insert(std::filesystem::relative(e.path(), fsPath(folder)).generic_string());
    return found;
}

// A link in the staging folder, or the staging folder itself a link, is removed itself: pruning
// at the start of a run, at its end, or a file's clearing once it is in place never lists
// through it, so the folder it points to keeps all it holds.
TEST(ChunkStagingTest, LinksAreRemovedNeverFollowed) {
    const std::string version(64, 'a'), other(64, 'b');
    enum class Step { PruneAtStart, PruneAtEnd, Clear };
    struct Case {
        const char* name;
        std::string link;  // under the game folder
        Step step;
    };
    const std::string staging(stagingFolderName);
    const Case cases[] = {
        {"a version folder not named, at the start", staging + "/" + other, Step::PruneAtStart},
        {"a version folder named, at the start", staging + "/" + version, Step::PruneAtStart},
        {"a version folder, at the end", staging + "/" + version, Step::PruneAtEnd},
        {"a version folder, cleared", staging + "/" + version, Step::Clear},
        {"a chunk, at the end", staging + "/" + version + "/" + std::string(64, 'c'), Step::PruneAtEnd},
        {"the staging folder, at the start", staging, Step::PruneAtStart},
        {"the staging folder, at the end", staging, Step::PruneAtEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir game, victim;
        writeFile(victim.file("precious.dat"), "1");
        writeFile(victim.file("sub/deeper.dat"), "2");
        const std::set<std::string> victimFiles = filesUnder(victim.path());
        std::filesystem::create_directories(fsPath(game.file(c.link)).parent_path());
        std::error_code ec;
        std::filesystem::create_directory_symlink(fsPath(victim.path()), fsPath(game.file(c.link)), ec);
        if (ec) GTEST_SKIP() << "no symbolic links here: " << ec.message();

        if (c.step == Step::PruneAtStart) pruneStaging(game.path(), {version});
        if (c.step == Step::PruneAtEnd) pruneStaging(game.path(), {});
        if (c.step == Step::Clear) {
            StagingRoom room;
            ChunkStaging(game.path(), version, room).clear();
        }

        EXPECT_EQ(filesUnder(victim.path()), victimFiles);
        EXPECT_FALSE(std::filesystem::is_symlink(fsPath(game.file(c.link))));
    }
}

}  // namespace
}  // namespace runegate
