/*
 * Tests how one file on disk is judged against its manifest entry, and what the hash cache
 * remembers of it. The fixture passes files in a temporary folder to the engine's fileOK and
 * counts the chunks hashed, which tells an answer read from the file from one taken out of the
 * cache. A result has three forms: true for current, false for not current, and an error when the
 * file can't be examined. Tests also edit the engine's cache directly between checks, so the order
 * of checks and edits within a test matters.
 */
#include <gtest/gtest.h>

#include <filesystem>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/engine_test_seam.h"
#include "core/engine/api/engine.h"
#include "core/platform/fs.h"
#include "support/temp_dir.h"

namespace runegate {
namespace {

using testing::TempDir;
using testing::writeFile;

const std::string abcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

// Member order matters: the engine is built from dir's path, so dir must come first, and it is
// then also destroyed last.
class FileCheckTest : public ::testing::Test {
protected:
    TempDir dir;
    std::unique_ptr<Engine> engine = NewEngine(dir.path(), "http://127.0.0.1:1/update");
    // Goes up once per chunk reported. A three-byte file makes one chunk, so here the count equals
    // the number of times a file was hashed.
    int hashedChunks = 0;
    ByteCountFn onChunk = [this](std::int64_t) { ++hashedChunks; };

    // The entry's size is fixed at 3, so "abc" and "xyz" pass the size comparison and "ab" does
    // not.
    Result<bool> check(const std::string& rel, const std::string& hash, bool full = false) {
        return EngineTestSeam::fileOK(*engine, rel, FileEntry{rel, 3, hash, 0}, full, onChunk);
    }
    // Dereferences the result unchecked, so the file must exist.
    std::int64_t mtime(const std::string& rel) { return statPath(dir.file(rel))->mtimeNs; }
};

TEST_F(FileCheckTest, HashesOnceThenTrustsTheCache) {
    writeFile(dir.file("system/a.dat"), "abc");
    auto first = check("system/a.dat", abcHash);
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    EXPECT_EQ(hashedChunks, 1);
    // Asserted before the lookups below, because operator[] on the cache would itself add a
    // missing entry.
    ASSERT_EQ(EngineTestSeam::cache(*engine).count("system/a.dat"), 1u);
    EXPECT_EQ(EngineTestSeam::cache(*engine)["system/a.dat"].Hash, abcHash);
    EXPECT_EQ(EngineTestSeam::cache(*engine)["system/a.dat"].Mtime, mtime("system/a.dat"));

    // Same size and time: the cached hash decides, the file is not read.
    EngineTestSeam::cache(*engine)["system/a.dat"].Hash = "cached";
    // "cached" is no hash of the file, so a match can only come from the entry. The next line asks
    // for the file's real hash and is refused for the same reason.
    EXPECT_EQ(check("system/a.dat", "cached"), true);
    EXPECT_EQ(check("system/a.dat", abcHash), false);
    EXPECT_EQ(hashedChunks, 1);

    // A full check hashes again and rewrites the entry.
    EXPECT_EQ(check("system/a.dat", abcHash, true), true);
    EXPECT_EQ(hashedChunks, 2);
    EXPECT_EQ(EngineTestSeam::cache(*engine)["system/a.dat"].Hash, abcHash);
}

TEST_F(FileCheckTest, TouchedFileIsHashedAgain) {
    writeFile(dir.file("a"), "abc");
    ASSERT_EQ(check("a", abcHash), true);
    auto p = testing::fsPath(dir.file("a"));
    // Moved back, not forward: any difference in time makes the entry stale, not just a newer
    // file.
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::hours(1));
    ASSERT_EQ(check("a", abcHash), true);
    EXPECT_EQ(hashedChunks, 2);
    EXPECT_EQ(EngineTestSeam::cache(*engine)["a"].Mtime, mtime("a"));
}

// A mismatch is cached too, under the hash of what is really on disk. The expected hash must not
// be stored, or the next check would take the wrong content for current.
TEST_F(FileCheckTest, DifferentContentIsRememberedWithItsOwnHash) {
    writeFile(dir.file("a"), "xyz");
    EXPECT_EQ(check("a", abcHash), false);
    ASSERT_EQ(EngineTestSeam::cache(*engine).count("a"), 1u);
    EXPECT_NE(EngineTestSeam::cache(*engine)["a"].Hash, abcHash);
    EXPECT_EQ(EngineTestSeam::cache(*engine)["a"].Hash.size(), 64u);
}

TEST_F(FileCheckTest, NotCurrentWithoutReading) {
    writeFile(dir.file("short"), "ab");
    std::filesystem::create_directories(testing::fsPath(dir.file("folder")));
    writeFile(dir.file("upper"), "abc");

    EXPECT_EQ(check("short", abcHash), false);     // size differs
    EXPECT_EQ(check("folder", abcHash), false);    // a folder in place of the file
    // Read before the "upper" check, whose file has the right size and so is not settled by size
    // alone.
    EXPECT_EQ(hashedChunks, 0);
    EXPECT_EQ(EngineTestSeam::cache(*engine).count("short") + EngineTestSeam::cache(*engine).count("folder"), 0u);

    std::string upper = abcHash;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(check("upper", upper), false);      // hashes compare as exact text

    auto missing = check("missing", abcHash);
    // An absent file gives an error, not false, so callers must test the result before its value.
    ASSERT_FALSE(missing);                         // not current, with the reason
    EXPECT_EQ(EngineTestSeam::cache(*engine).count("missing"), 0u);
}

TEST_F(FileCheckTest, CacheSurvivesSaveAndLoad) {
    writeFile(dir.file("a"), "abc");
    ASSERT_EQ(check("a", abcHash), true);
    // An entry no check produced: saving keeps it as well, which is why two entries are expected
    // after loading.
    EngineTestSeam::cache(*engine)["gone/from/manifest"] = cacheEntry{1, 2, "h"};
    EngineTestSeam::saveCache(*engine);

    // A second engine on the same folder starts with none of the first one's memory, so what it
    // knows comes from the saved cache.
    auto again = NewEngine(dir.path(), "http://127.0.0.1:1/update");
    EngineTestSeam::loadCache(*again);
    EXPECT_EQ(EngineTestSeam::cache(*again).size(), 2u);
    EXPECT_EQ(EngineTestSeam::fileOK(*again, "a", FileEntry{"a", 3, abcHash, 0}, false, onChunk), true);
    EXPECT_EQ(hashedChunks, 1);  // the saved entry spared the second engine the hashing

    writeFile(again->CacheFile, "not json");
    // The two entries loaded earlier must go as well: an unreadable cache file leaves an empty
    // cache, not the previous one.
    EngineTestSeam::loadCache(*again);
    EXPECT_TRUE(EngineTestSeam::cache(*again).empty());
}

#ifndef _WIN32
// Only a regular file is a copy of a game file: a FIFO or a device at its path (or a link to
// one) is not current, whatever its size, whatever the cache says, and is never read (reading
// either would never end).
TEST_F(FileCheckTest, OnlyARegularFileIsEverCurrent) {
    const std::string emptyHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
    // Each path is paired with whether it could be created, so that the loop can stop under the
    // name of the one that failed.
    const std::vector<std::pair<std::string, bool>> made = {
        {"fifo", ::mkfifo(dir.file("fifo").c_str(), 0644) == 0},
        {"zero", [&] {
             std::error_code ec;
             std::filesystem::create_symlink("/dev/zero", testing::fsPath(dir.file("zero")), ec);
             return !ec;
         }()},
    };
    for (const auto& [rel, planted] : made) {
        SCOPED_TRACE(rel);
        ASSERT_TRUE(planted);
        // Size 0 with the hash of empty content, so that a size of 0 reported for the special file
        // would not rule it out.
        const FileEntry empty{rel, 0, emptyHash, 0};
        for (bool cached : {false, true}) {
            // Size, time and hash all agree with the entry asked for, which for a regular file
            // would be enough to count as current.
            if (cached) EngineTestSeam::cache(*engine)[rel] = cacheEntry{0, mtime(rel), emptyHash};
            auto current = EngineTestSeam::fileOK(*engine, rel, empty, false, onChunk);
            // Either an error or false will do; only a value of true fails.
            EXPECT_FALSE(current && *current) << (cached ? "with" : "without") << " a cache entry";
        }
        EXPECT_EQ(hashedChunks, 0);
    }
}
#endif

}  // namespace
}  // namespace runegate
