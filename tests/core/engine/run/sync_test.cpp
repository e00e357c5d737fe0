#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "support/engine_test_seam.h"
#include "core/platform/fs.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

class SyncTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();
    std::vector<Progress> reports;
    std::mutex waitsMu;  // downloads wait on several threads at once
    std::vector<int> waits;

    void SetUp() override {
        engine->OnProgress = [this](const Progress& p) { reports.push_back(p); };
        engine->RetryWait = [this](std::chrono::seconds s) {
            std::lock_guard lock(waitsMu);
            waits.push_back(static_cast<int>(s.count()));
        };
    }
    SyncResult run(const std::vector<FileEntry>& files, bool full = false) {
        reports.clear();
        waits.clear();
        Manifest m;
        m.Files = files;
        return engine->Sync(ctx, m, full);
    }
    std::vector<Progress> downloading() const {
        std::vector<Progress> out;
        for (const auto& p : reports)
            if (p.Status.starts_with("Downloading")) out.push_back(p);
        return out;
    }
};

TEST_F(SyncTest, ReportsEveryStepOfASmallRun) {
    FileEntry current = publish("a.txt", "aaaa");
    writeFile(game.file("a.txt"), "aaaa");
    FileEntry rejected{"../b.txt", 7, "x", 5};
    FileEntry missing = publish("sub/c.txt", std::string(5000, 'c'));

    auto result = run({current, rejected, missing});
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(readFile(game.file("sub/c.txt")), std::string(5000, 'c'));

    ASSERT_GE(reports.size(), 3u);
    const std::int64_t checkTotal = 4 + 7 + 5000;
    const Progress& first = reports[0];
    EXPECT_EQ(first.Status, "Checking files 1 / 3");
    EXPECT_EQ(first.FileName, "a.txt");
    EXPECT_FALSE(first.Downloading);
    EXPECT_EQ(std::tie(first.FileDone, first.FileTotal, first.AllDone, first.AllTotal),
              std::make_tuple(std::int64_t{0}, std::int64_t{0}, std::int64_t{0}, checkTotal));
    const Progress& second = reports[1];
    EXPECT_EQ(second.Status, "Checking files 3 / 3");
    EXPECT_EQ(second.FileName, "sub/c.txt");
    EXPECT_EQ(second.AllDone, 4);  // the rejected entry's size never counts as done
    EXPECT_EQ(second.AllTotal, checkTotal);

    auto down = downloading();
    ASSERT_EQ(down.size(), reports.size() - 2);
    std::int64_t last = 0;
    for (const auto& p : down) {
        EXPECT_EQ(p.Status, "Downloading 1 / 1");
        EXPECT_EQ(p.FileName, "sub/c.txt");
        EXPECT_EQ(p.FileTotal, missing.GzSize);
        EXPECT_EQ(p.AllTotal, missing.GzSize);
        EXPECT_EQ(p.AllDone, p.FileDone);
        EXPECT_GT(p.FileDone, last);
        last = p.FileDone;
    }
    EXPECT_EQ(last, missing.GzSize);

    // The cache file now knows both files: a second run reads nothing and reports checks only.
    auto again = run({current, rejected, missing});
    EXPECT_FALSE(again.error);
    EXPECT_EQ(again.count, 0);
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_TRUE(downloading().empty());
    std::string cacheText = readFile(engine->CacheFile);
    EXPECT_EQ(cacheText.rfind("{\"a.txt\":{\"s\":4,\"m\":", 0), 0u) << cacheText;
    EXPECT_NE(cacheText.find("\"sub/c.txt\":{\"s\":5000,"), std::string::npos);
}

TEST_F(SyncTest, EmptyManifestStillWritesTheCache) {
    auto result = run({});
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.count, 0);
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(readFile(engine->CacheFile), "{}");
}

TEST_F(SyncTest, RetriesAndThenSucceeds) {
    FileEntry entry = publish("f.bin", "payload");
    server.route("/update/files/f.bin.gz", failTimes(1, respondWith(500, "busy"), respondWith(200, gzipBytes("payload"))));
    auto result = run({entry});
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(waits, std::vector<int>{1});
}

// One transfer at a time: nothing after the failed file is tried (several transfers:
// ParallelSyncTest).
TEST_F(SyncTest, ThreeFailuresEndTheRunAndKeepEarlierFiles) {
    engine->Transfers = 1;
    FileEntry first = publish("first.txt", "one");
    FileEntry broken = publish("broken.txt", "two");
    FileEntry never = publish("never.txt", "three");
    server.route("/update/files/broken.txt.gz", respondWith(503, ""));

    auto result = run({first, broken, never});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(result.error->text(),
              "broken.txt: " + server.url("/update/files/broken.txt.gz") + "?...: HTTP 503");
    EXPECT_EQ(waits, (std::vector<int>{1, 2}));  // none after the last attempt
    EXPECT_EQ(readFile(game.file("first.txt")), "one");
    EXPECT_FALSE(statPath(game.file("never.txt")));
    EXPECT_NE(readFile(engine->CacheFile).find("\"first.txt\""), std::string::npos);
}

TEST_F(SyncTest, FileInUseStopsAtOnce) {
    FileEntry first = publish("first.txt", "one");
    FileEntry busy = publish("system/busy.dll", "new");
    std::filesystem::create_directories(fsPath(game.file("system/busy.dll")));
    auto result = run({first, busy});
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.count, 1);
    EXPECT_TRUE(result.error->is(errFileInUse()));
    EXPECT_EQ(result.error->text(), "system/busy.dll: a game file is in use - close Lineage II and press Full Check");
    EXPECT_TRUE(waits.empty());
}

TEST_F(SyncTest, ARetryCountsItsOwnBytesOnly) {
    std::string content(400000, 'r');  // incompressible, so it arrives in many reads
    std::uint32_t x = 12345;
    for (auto& c : content) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    FileEntry entry = publish("r.bin", content);
    std::string gz = gzipBytes(content);
    server.route("/update/files/r.bin.gz", failTimes(1, truncated(gz, gz.size() * 9 / 10), respondWith(200, gz)));
    auto result = run({entry});
    ASSERT_FALSE(result.error) << result.error->text();
    auto down = downloading();
    ASSERT_FALSE(down.empty());
    bool fellBack = false, wireWhileBarHeld = false;
    for (std::size_t i = 1; i < down.size(); ++i) {
        fellBack |= down[i].FileDone < down[i - 1].FileDone;
        EXPECT_GE(down[i].AllDone, down[i - 1].AllDone) << "the overall bar holds while the retry makes up";
        EXPECT_GE(down[i].Received, down[i - 1].Received);
        wireWhileBarHeld |= down[i].AllDone == down[i - 1].AllDone && down[i].Received > down[i - 1].Received;
        EXPECT_TRUE(down[i].Downloading);
    }
    EXPECT_TRUE(fellBack) << "the file bar starts the attempt over";
    EXPECT_TRUE(wireWhileBarHeld) << "the bytes on the wire go on counting while the bar holds";
    EXPECT_EQ(down.back().FileDone, entry.GzSize);
    EXPECT_EQ(down.back().AllDone, entry.GzSize);
    // Every byte that came, the cut attempt's too: what the rate is measured on.
    EXPECT_EQ(down.back().Received, static_cast<std::int64_t>(gz.size() * 9 / 10 + gz.size()));
}

TEST_F(SyncTest, DuplicatesFullChecksAndCancellation) {
    FileEntry twice = publish("twice.txt", "dup");
    auto result = run({twice, twice});
    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.count, 2);

    // A full check hashes every file again; a damaged file with its cached size and time is
    // trusted by a normal run and repaired by a full one.
    std::string path = game.file("twice.txt");
    writeFile(path, "DUP");
    EngineTestSeam::loadCache(*engine);  // make the cache vouch for the damaged file's size and time
    EngineTestSeam::cache(*engine)["twice.txt"].Mtime = statPath(path)->mtimeNs;
    EngineTestSeam::saveCache(*engine);
    EXPECT_EQ(run({twice}).count, 0);
    EXPECT_EQ(run({twice}, true).count, 1);
    EXPECT_EQ(readFile(path), "dup");

    Context cancelled = Context::background().withCancel();
    cancelled.cancel();
    Manifest m;
    m.Files = {publish("late.txt", "late")};
    auto stopped = engine->Sync(cancelled, m, false);
    ASSERT_TRUE(stopped.error);
    EXPECT_TRUE(stopped.error->is(errCanceled()));
    EXPECT_EQ(stopped.count, 0);
}

// A transfer that stalls half-way: while no byte comes, the run goes on reporting (the same
// bytes, later), so that the rate shown falls; once the server goes on, the file arrives.
TEST_F(SyncTest, AStalledTransferGoesOnReporting) {
    std::string content(300000, 's');  // incompressible, so that half of it is half the copy
    std::uint32_t x = 777;
    for (auto& c : content) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    FileEntry entry = publish("stall.bin", content);
    const std::string gz = gzipBytes(content);
    std::mutex mu;
    std::condition_variable changed;
    bool stalled = false, released = false;
    int quiet = 0;  // reports after the stall began that bring no byte since the one before
    std::int64_t lastDone = -1;
    server.route("/update/files/stall.bin.gz", [&](const TestRequest&, TestConn& conn) {
        conn.send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(gz.size()) + "\r\n\r\n" +
                  gz.substr(0, gz.size() / 2));
        {
            std::unique_lock lock(mu);
            stalled = true;
            changed.wait(lock, [&] { return released; });
        }
        conn.send(gz.substr(gz.size() / 2));
    });
    engine->OnProgress = [&](const Progress& p) {
        if (!p.Downloading) return;
        std::lock_guard lock(mu);
        if (stalled && p.AllDone == lastDone) ++quiet;
        lastDone = p.AllDone;
        changed.notify_all();
    };
    auto release = [&] {
        std::lock_guard lock(mu);
        released = true;
        changed.notify_all();
    };
    SyncResult result;
    {
        std::jthread syncing([&] { result = run({entry}); });
        std::unique_lock lock(mu);
        // A bound for a run that never reports again, well below the transfer's idle limit.
        EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return quiet >= 2; }))
            << "no report while the transfer stalled";
        lock.unlock();
        release();
    }
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(readFile(game.file("stall.bin")), content);
}

}  // namespace
}  // namespace runegate
