// The check reads folders in one go to find the files that the cache vouches for; whatever
// the folder holds (links, another letter case, folders in place of files, missing folders),
// every decision and cache entry must be what a look at each file on its own makes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "core/engine/check/file_check.h"
#include "support/engine_test_seam.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

struct Layout {
    std::string listed;  // the manifest's path
    std::string onDisk;  // where the content is written ("" for nothing), or the link's target
    bool link = false;
    std::string content = "right";
};

bool linked(const std::string& target, const std::string& link) {
    std::error_code ec;
    std::filesystem::create_directories(fsPath(link).parent_path(), ec);
    std::filesystem::create_symlink(fsPath(target), fsPath(link), ec);
    return !ec;
}

TEST(WarmCheckTest, FolderReadingsDecideAsALookAtEachFile) {
    const std::vector<Layout> layouts = {
        {"data/plain.dat", "data/plain.dat"},
        {"data/wrong.dat", "data/wrong.dat", false, "wrong"},  // the cache's word stands, as before
        {"top.dat", "top.dat"},
        {"data/Case.dat", "data/case.dat"},                     // found on Windows only
        {"Other/x.dat", "other/x.dat"},
        {"data/dir.dat", "data/dir.dat/inside"},                // a folder where the file belongs
        {"gone/missing.dat", ""},
        {"data/link.dat", "elsewhere/real.dat", true},
        {"data/dangling.dat", "elsewhere/none.dat", true},
        {"data/touched.dat", "data/touched.dat"},               // its cache entry has another time
        {"data/resized.dat", "data/resized.dat", false, "right, longer"},
    };
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        TempDir game;
        std::vector<FileEntry> files;
        HashCache cache;
        for (const Layout& l : layouts) {
            if (l.link) {
                writeFile(game.file("elsewhere/real.dat"), "right");
                if (!linked(game.file(l.onDisk), game.file(l.listed))) continue;  // no links here (Wine)
            } else if (!l.onDisk.empty()) {
                writeFile(game.file(l.onDisk), l.content);
            }
            files.push_back(FileEntry{l.listed, 5, sha256Hex("right"), 5});
            auto info = statPath(game.file(l.listed));
            cacheEntry entry{info ? info->size : 5, info ? info->mtimeNs : 1, sha256Hex("right")};
            if (l.listed == "data/touched.dat") entry.Mtime += 1;
            cache[l.listed] = entry;
        }

        // What examining each file on its own decides, and the cache it leaves.
        HashCache expectedCache = cache;
        std::vector<std::string> expectedNeeded;
        for (const FileEntry& f : files) {
            FileCheck alone = examineFile(joinPath(game.path(), f.Path), f, false, &cache.at(f.Path), {});
            if (alone.observed) expectedCache[f.Path] = *alone.observed;
            if (!alone.current || !*alone.current) expectedNeeded.push_back(f.Path);
        }
        EXPECT_EQ(std::ranges::count(expectedNeeded, "data/Case.dat"), windowsNaming() ? 0 : 1);
        EXPECT_NE(expectedCache.at("data/touched.dat").Mtime, cache.at("data/touched.dat").Mtime);

        auto engine = NewEngine(game.path(), "http://127.0.0.1:9/");
        engine->CheckThreads = threads;
        std::lock_guard lock(EngineTestSeam::mu(*engine));
        EngineTestSeam::cache(*engine) = cache;
        auto needed = EngineTestSeam::checkFiles(*engine, Context::background(), files, false);
        ASSERT_TRUE(needed) << needed.error().text();
        std::vector<std::string> neededPaths;
        for (const FileEntry* e : *needed) neededPaths.push_back(e->Path);
        EXPECT_EQ(neededPaths, expectedNeeded);
        EXPECT_EQ(EngineTestSeam::cache(*engine), expectedCache);
    }
}

// A file damaged after its folder was read, before the check reached it, may be judged as it
// was when read; but nothing of that reading may reach the cache, so the next check finds it.
TEST(WarmCheckTest, AFileChangedAfterItsFolderWasReadIsFoundByTheNextCheck) {
    for (unsigned threads : {1u, 2u}) {
        SCOPED_TRACE(threads);
        TempDir game;
        std::vector<FileEntry> files;
        HashCache cache;
        for (std::string rel : {"data/a.dat", "data/b.dat", "data/c.dat"}) {
            writeFile(game.file(rel), "right");
            files.push_back(FileEntry{rel, 5, sha256Hex("right"), 5});
            auto info = statPath(game.file(rel));
            cache[rel] = cacheEntry{info->size, info->mtimeNs, sha256Hex("right")};
        }
        auto engine = NewEngine(game.path(), "http://127.0.0.1:9/");
        engine->CheckThreads = threads;
        // At b's report the folder has been read (for a): b gets other bytes and another time.
        engine->OnProgress = [&](const Progress& p) {
            if (p.FileName != "data/b.dat") return;
            writeFile(game.file("data/b.dat"), "wrong");
            auto path = fsPath(game.file("data/b.dat"));
            std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));
        };
        std::lock_guard lock(EngineTestSeam::mu(*engine));
        EngineTestSeam::cache(*engine) = cache;
        ASSERT_TRUE(EngineTestSeam::checkFiles(*engine, Context::background(), files, false));
        // b's entry is the old one, or one made from its new bytes: never its new time with the old hash.
        const cacheEntry& b = EngineTestSeam::cache(*engine).at("data/b.dat");
        EXPECT_TRUE(b == cache.at("data/b.dat") || b.Hash == sha256Hex("wrong"));

        engine->OnProgress = nullptr;
        auto second = EngineTestSeam::checkFiles(*engine, Context::background(), files, false);
        ASSERT_TRUE(second);
        ASSERT_EQ(second->size(), 1u);
        EXPECT_EQ((*second)[0]->Path, "data/b.dat");
    }
}

}  // namespace
}  // namespace runegate
