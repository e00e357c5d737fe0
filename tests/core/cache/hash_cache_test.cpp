// The hash cache table: entries in path order whatever order they arrive in, hashes held as
// 32 bytes yet read, compared and written as the text they came from, and the knowledge of
// whether the table still holds what its file holds (which spares the write).

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/cache/cache_file.h"
#include "core/platform/fs.h"
#include "support/engine_test_seam.h"
#include "support/temp_dir.h"

namespace runegate {
namespace {

using testing::TempDir;
using testing::writeFile;

const std::string kHash = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

std::vector<std::string> pathsInOrder(const HashCache& cache) {
    std::vector<std::string> paths;
    cache.forEach([&](std::string_view path, const cacheEntry&) { paths.emplace_back(path); });
    return paths;
}

TEST(HashCacheTest, KeepsPathsInByteOrderWhateverOrderTheyCome) {
    HashCache cache;
    // in order, then before the end, then a replacement of each kind, then in order again
    for (const char* path : {"b", "d", "f", "a", "c", "e", "g"}) EXPECT_TRUE(cache.set(path, {1, 1, kHash}));
    EXPECT_TRUE(cache.set("d", {2, 2, kHash}));  // a row of the table
    EXPECT_TRUE(cache.set("c", {3, 3, kHash}));  // one that came out of order
    EXPECT_FALSE(cache.set("c", {3, 3, kHash}));
    cache["Z"].Size = 4;
    EXPECT_EQ(pathsInOrder(cache), (std::vector<std::string>{"Z", "a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(cache.size(), 8u);
    EXPECT_EQ(cache.at("d").Size, 2);
    EXPECT_EQ(cache.at("c").Mtime, 3);
    EXPECT_EQ(cache.at("Z"), (cacheEntry{4, 0, ""}));
    EXPECT_EQ(cache.find("h"), nullptr);
    EXPECT_EQ(cache.count("b"), 1u);

    // Equal whatever order the entries came in; the writer sees them sorted.
    HashCache sorted;
    for (const std::string& path : pathsInOrder(cache)) sorted.set(path, *cache.find(path));
    EXPECT_EQ(sorted, cache);
    EXPECT_EQ(encodeCache(sorted, false), encodeCache(cache, false));
    sorted.set("e", {9, 9, kHash});
    EXPECT_NE(sorted, cache);
}

// A file the engine removed leaves the cache: from the table or from the entries that came out
// of order, the others found and written as before, and the path welcome back.
TEST(HashCacheTest, ErasesAnEntryOfEitherKind) {
    HashCache cache;
    for (const char* path : {"b", "d", "f", "a", "c"}) cache.set(path, {1, 1, kHash});
    cache.setMatchesFile(true);
    EXPECT_TRUE(cache.erase("d"));  // a row of the table
    EXPECT_FALSE(cache.matchesFile());
    EXPECT_TRUE(cache.erase("a"));  // one that came out of order
    EXPECT_FALSE(cache.erase("a"));
    EXPECT_FALSE(cache.erase("x"));
    EXPECT_EQ(pathsInOrder(cache), (std::vector<std::string>{"b", "c", "f"}));
    EXPECT_EQ(cache.find("d"), nullptr);
    EXPECT_EQ(cache.at("f"), (cacheEntry{1, 1, kHash}));
    EXPECT_EQ(encodeCache(cache, false), encodeCache(HashCache{{"b", {1, 1, kHash}}, {"c", {1, 1, kHash}},
                                                               {"f", {1, 1, kHash}}}, false));
    EXPECT_TRUE(cache.erase("f"));
    EXPECT_TRUE(cache.set("g", {2, 2, kHash}));
    EXPECT_TRUE(cache.set("d", {3, 3, kHash}));
    EXPECT_EQ(pathsInOrder(cache), (std::vector<std::string>{"b", "c", "d", "g"}));
    EXPECT_EQ(cache.at("g").Size, 2);
}

TEST(HashCacheTest, HashesReadAndCompareAsTheirText) {
    std::string upper = kHash;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& text : {kHash, upper, kHash.substr(1), kHash + "0", std::string(""), std::string("x"),
                                    std::string("g") + kHash.substr(1)}) {
        SCOPED_TRACE(text);
        HashText hash(text);
        EXPECT_EQ(hash.text(), text);
        EXPECT_EQ(hash.size(), text.size());
        EXPECT_TRUE(hash == text);
        EXPECT_EQ(hash == kHash, text == kHash);
        EXPECT_EQ(hash == HashText(kHash), text == kHash);
    }
}

TEST(HashCacheTest, KnowsWhetherItStillMatchesItsFile) {
    const HashCache written = {{"a", {1, 2, kHash}}, {"b/c", {3, 4, "odd"}}};
    TempDir dir;
    std::string path = dir.file("Runegate.cache");
    struct Row {
        std::string name;
        std::string text;
        bool matches;
    };
    const std::vector<Row> rows = {
        {"written form", encodeCache(written, false), true},
        {"empty", "{}", true},
        {"indented", encodeCache(written, true), false},
        {"white space after", encodeCache(written, false) + "\n", false},
        {"keys out of order", R"({"b":{"s":1,"m":2,"h":""},"a":{"s":1,"m":2,"h":""}})", false},
        {"members out of order", R"({"a":{"m":2,"s":1,"h":""}})", false},
        {"an escape the writer does not make", R"({"\u0061":{"s":1,"m":2,"h":""}})", false},
        {"an escape the writer makes", R"({"\u003c":{"s":1,"m":2,"h":""}})", true},
        {"a character the writer escapes", R"({"<":{"s":1,"m":2,"h":""}})", false},
        {"null", "null", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(path, row.text);
        HashCache read;
        ASSERT_TRUE(ReadJSON(path, read));
        EXPECT_EQ(read.matchesFile(), row.matches);
        if (row.matches) {
            EXPECT_EQ(encodeCache(read, false), row.text);
        }
    }

    writeFile(path, encodeCache(written, false));
    HashCache read;
    ASSERT_TRUE(ReadJSON(path, read));
    read.set("a", {1, 2, kHash});  // the same entry again
    EXPECT_TRUE(read.matchesFile());
    read.set("a", {1, 3, kHash});
    EXPECT_FALSE(read.matchesFile());

    HashCache merged = {{"x", {}}};  // a file read into a cache that held more than the file
    ASSERT_TRUE(ReadJSON(path, merged));
    EXPECT_FALSE(merged.matchesFile());
}

// A run that changes no entry leaves the file as it is (not even rewritten with the same
// bytes); one that observes a file anew writes it.
TEST(HashCacheTest, TheEngineWritesTheFileOnlyWhenAnEntryChanged) {
    const std::string abcHash = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
    TempDir dir;
    writeFile(dir.file("a"), "abc");
    auto engine = NewEngine(dir.path(), "http://127.0.0.1:1/update");
    auto check = [&] { return EngineTestSeam::fileOK(*engine, "a", FileEntry{"a", 3, abcHash, 0}, false, ByteCountFn{}); };
    EngineTestSeam::loadCache(*engine);
    ASSERT_EQ(check(), true);
    EngineTestSeam::saveCache(*engine);
    const std::filesystem::path file = testing::fsPath(engine->CacheFile);
    const std::string first = testing::readFile(engine->CacheFile);

    auto aged = std::filesystem::last_write_time(file) - std::chrono::hours(1);
    std::filesystem::last_write_time(file, aged);
    EngineTestSeam::loadCache(*engine);
    ASSERT_EQ(check(), true);  // vouched for by the cache: nothing changes
    EngineTestSeam::saveCache(*engine);
    EXPECT_EQ(std::filesystem::last_write_time(file), aged);

    auto p = testing::fsPath(dir.file("a"));
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) - std::chrono::hours(2));
    EngineTestSeam::loadCache(*engine);
    ASSERT_EQ(check(), true);  // hashed again, with its new time
    EngineTestSeam::saveCache(*engine);
    EXPECT_NE(std::filesystem::last_write_time(file), aged);
    EXPECT_NE(testing::readFile(engine->CacheFile), first);
}

}  // namespace
}  // namespace runegate
