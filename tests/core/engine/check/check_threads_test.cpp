// The checking phase on several threads must be indistinguishable from one thread: the same
// reports in the same order, the same cache entries, the same files found to be fetched, even
// when files change while the check runs.

#include <gtest/gtest.h>

#include <filesystem>

#include "support/engine_test_seam.h"
#include "core/platform/fs.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

// One time shared by the 60 plain files, set again after each write. Cache entries carry a file's
// time, so caches from runs in different folders can only be equal if the times are.
const auto kTime = std::filesystem::file_time_type(std::chrono::seconds(1700000000));

// What one check leaves behind, held by value so that two runs can be compared after their folders
// are gone.
struct CheckRun {
    std::vector<Progress> reports;
    std::vector<std::string> needed;
    HashCache cache;
};

// SetUp builds the manifest, and check() lays out a new folder and cache from it on each call. A
// run rewrites some of its files while it is being checked, so a folder shared between runs would
// give the second one a different start.
class CheckThreadsTest : public ::testing::Test {
protected:
    std::vector<FileEntry> files;
    HashCache startCache;

    // Every kind of file the check meets, in one manifest.
    void SetUp() override {
        // Size and letter follow from the index, so startContent and the progress callback can
        // rebuild the right bytes without storing them: file 27 is 1999 bytes of 'b'.
        for (int i = 0; i < 60; ++i) {
            std::string rel = "data/f" + std::to_string(i) + ".bin";
            std::string content(1000 + 37 * i, static_cast<char>('a' + i % 26));
            files.push_back(FileEntry{rel, static_cast<std::int64_t>(content.size()), sha256Hex(content), 10});
        }
        files.push_back(FileEntry{"../rejected", 5, sha256Hex("x"), 1});
        files.push_back(files[3]);  // listed twice
        files.push_back(FileEntry{"data/folder", 4, sha256Hex("dir!"), 1});
        // Never created on disk, whereas data/folder is made as a directory. The list now holds 64
        // entries.
        files.push_back(FileEntry{"data/missing.bin", 4, sha256Hex("gone"), 1});
    }

    // What a file holds in the starting folder, by its position.
    static std::string startContent(int i, const FileEntry& e) {
        std::string right(static_cast<std::size_t>(e.Size), static_cast<char>('a' + i % 26));
        switch (i % 5) {
        case 0: return right;                  // current, hashed
        case 1: return right;                  // current, vouched for by the cache
        case 2: return std::string(right.size(), '#');  // right size, other content
        case 3: return right + "longer";       // wrong size
        default: return right;                 // cached with a stale time
        }
    }

    CheckRun check(unsigned threads, bool full) {
        TempDir game;
        for (int i = 0; i < 60; ++i) {
            std::string path = game.file(files[i].Path);
            writeFile(path, startContent(i, files[i]));
            std::filesystem::last_write_time(fsPath(path), kTime);
        }
        std::filesystem::create_directories(fsPath(game.file("data/folder")));
        HashCache cache;
        for (int i = 0; i < 60; ++i) {
            auto info = statPath(game.file(files[i].Path));
            if (i % 5 == 1) cache[files[i].Path] = cacheEntry{info->size, info->mtimeNs, files[i].Hash};
            // A difference of one nanosecond is enough to make the entry stale.
            if (i % 5 == 4) cache[files[i].Path] = cacheEntry{info->size, info->mtimeNs + 1, files[i].Hash};
            // This comes last and overwrites what the lines above stored. File 6 first gets a
            // correct entry (6 % 5 is 1), then this one, whose size and time match the disk but
            // whose hash is wrong.
            if (i % 7 == 6) cache[files[i].Path] = cacheEntry{info->size, info->mtimeNs, sha256Hex("stale")};
        }

        auto engine = NewEngine(game.path(), "http://127.0.0.1:9/");
        engine->CheckThreads = threads;
        CheckRun run;
        // At the report of file k, files k + 2 (made right) and k + 3 (damaged) change.
        engine->OnProgress = [&](const Progress& p) {
            // Appended without a lock of its own, so this relies on reports arriving one at a
            // time.
            run.reports.push_back(p);
            for (int k = 0; k + 3 < 60; ++k) {
                // Only multiples of 4 trigger a change, so the files changed, k + 2 and k + 3,
                // never trigger one themselves.
                if (p.FileName != files[k].Path || k % 4 != 0) continue;
                // At the report of file 0, file 2 turns from 1074 '#' into 1074 'c', and file 3
                // from 1117 bytes into 1111 '!'. A thread that looked at either before that report
                // saw the old content, yet the run must still end as a single thread's would.
                std::string right(static_cast<std::size_t>(files[k + 2].Size), static_cast<char>('a' + (k + 2) % 26));
                writeFile(game.file(files[k + 2].Path), right);
                writeFile(game.file(files[k + 3].Path), std::string(static_cast<std::size_t>(files[k + 3].Size), '!'));
                // With the time put back, the rewrite does not show in the file's time.
                for (int j : {k + 2, k + 3}) std::filesystem::last_write_time(fsPath(game.file(files[j].Path)), kTime);
            }
        };
        // Held from seeding the cache until it is copied out below, with checkFiles called under
        // it.
        std::lock_guard lock(EngineTestSeam::mu(*engine));
        EngineTestSeam::cache(*engine) = cache;
        auto needed = EngineTestSeam::checkFiles(*engine, Context::background(), files, full);
        EXPECT_TRUE(needed) << needed.error().text();
        if (needed)
            for (const FileEntry* e : *needed) run.needed.push_back(e->Path);
        run.cache = EngineTestSeam::cache(*engine);
        return run;
    }
};

TEST_F(CheckThreadsTest, SeveralThreadsDoWhatOneThreadDoes) {
    for (bool full : {false, true}) {
        SCOPED_TRACE(full ? "full check" : "normal check");
        // The run on one thread is the reference; the others are compared with it, never with a
        // fixed list.
        CheckRun one = check(1, full);
        // One report fewer than the 64 entries of the manifest.
        ASSERT_EQ(one.reports.size(), 63u);
        // Guards against a comparison that passes only because neither run found anything to
        // fetch.
        EXPECT_FALSE(one.needed.empty());
        for (unsigned threads : {2u, 4u, 16u}) {
            SCOPED_TRACE(threads);
            CheckRun many = check(threads, full);
            // Has to stop the test on a mismatch, since the loop below indexes both lists by the
            // same i.
            ASSERT_EQ(many.reports.size(), one.reports.size());
            for (std::size_t i = 0; i < one.reports.size(); ++i) {
                const Progress& a = one.reports[i];
                const Progress& b = many.reports[i];
                EXPECT_EQ(std::tie(a.Status, a.FileName, a.FileDone, a.FileTotal, a.AllDone, a.AllTotal),
                          std::tie(b.Status, b.FileName, b.FileDone, b.FileTotal, b.AllDone, b.AllTotal));
            }
            EXPECT_EQ(many.needed, one.needed);
            EXPECT_EQ(many.cache, one.cache);
        }
    }
}

// Cancels from inside the tenth report. The check must then return the cancellation error instead
// of a partial list, and the count staying at 10 shows that no outcome worked out ahead by the
// other threads is reported afterwards.
TEST_F(CheckThreadsTest, CancellationStopsTheCheckWithItsError) {
    TempDir game;
    auto engine = NewEngine(game.path(), "http://127.0.0.1:9/");
    engine->CheckThreads = 4;
    Context ctx = Context::background().withCancel();
    int seen = 0;
    engine->OnProgress = [&](const Progress&) {
        if (++seen == 10) ctx.cancel();
    };
    std::lock_guard lock(EngineTestSeam::mu(*engine));
    auto needed = EngineTestSeam::checkFiles(*engine, ctx, files, false);
    ASSERT_FALSE(needed);
    EXPECT_TRUE(needed.error().is(errCanceled()));
    EXPECT_EQ(seen, 10);
}

}  // namespace
}  // namespace runegate
