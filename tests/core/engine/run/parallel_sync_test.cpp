#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include "core/platform/fs.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

// Several downloads in flight: the same folder, the same reports' meaning and the same
// failures as one download after another.
class ParallelSyncTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();
    std::mutex mu;  // the engine reports and waits on several threads
    std::vector<Progress> reports;
    int waits = 0;
    std::atomic<int> inFlight{0}, peak{0};

    void SetUp() override {
        engine->OnProgress = [this](const Progress& p) {
            std::lock_guard lock(mu);
            reports.push_back(p);
        };
        engine->RetryWait = [this](std::chrono::seconds) {
            std::lock_guard lock(mu);
            ++waits;
        };
    }

    // handler, counted while it answers.
    TestHandler counted(TestHandler handler) {
        return [this, handler](const TestRequest& r, TestConn& conn) {
            int now = ++inFlight;
            for (int seen = peak; now > seen && !peak.compare_exchange_weak(seen, now);) {
            }
            handler(r, conn);
            --inFlight;
        };
    }

    // n files of mixed sizes, some incompressible so that they arrive in many reads. The
    // first `together` are answered only once all of them have been asked for (or after 10 s).
    std::vector<FileEntry> publishMany(int n, int together = 0) {
        std::vector<FileEntry> files;
        std::uint32_t x = 7;
        for (int k = 0; k < n; ++k) {
            std::string content(k % 3 == 0 ? 150000 : 100 + k, static_cast<char>('a' + k % 26));
            if (k % 3 == 0)
                for (auto& c : content) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
            char name[32];
            std::snprintf(name, sizeof name, "data/f%02d.bin", k);
            files.push_back(publish(name, content));
            TestHandler answer = respondWith(200, gzipBytes(content));
            if (k < together) answer = waitForOthers(together, answer);
            server.route("/update/files/" + std::string(name) + ".gz", counted(answer));
        }
        return files;
    }

    std::atomic<int> arrived{0};
    TestHandler waitForOthers(int together, TestHandler answer) {
        return [this, together, answer](const TestRequest& r, TestConn& conn) {
            ++arrived;
            for (int i = 0; i < 2000 && arrived < together; ++i) conn.waitUntilStopped(std::chrono::milliseconds(5));
            answer(r, conn);
        };
    }

    SyncResult run(const std::vector<FileEntry>& files, unsigned transfers) {
        engine->Transfers = transfers;
        reports.clear();
        Manifest m;
        m.Files = files;
        return engine->Sync(ctx, m, false);
    }

    std::vector<Progress> downloading() {
        std::vector<Progress> out;
        for (const auto& p : reports)
            if (p.Status.starts_with("Downloading")) out.push_back(p);
        return out;
    }

    void expectInPlace(const std::vector<FileEntry>& files) {
        for (const auto& f : files) EXPECT_EQ(sha256Hex(readFile(game.file(f.Path))), f.Hash) << f.Path;
    }
};

std::int64_t gzTotal(const std::vector<FileEntry>& files) {
    std::int64_t sum = 0;
    for (const auto& f : files) sum += f.GzSize;
    return sum;
}

// The number i of "Downloading i / n".
std::size_t statusNumber(const Progress& p) {
    unsigned i = 0, n = 0;
    return std::sscanf(p.Status.c_str(), "Downloading %u / %u", &i, &n) == 2 ? i : 0;
}

TEST_F(ParallelSyncTest, SeveralTransfersReportAsOneRun) {
    auto files = publishMany(30, 4);
    auto result = run(files, 4);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 30);
    expectInPlace(files);
    EXPECT_EQ(peak, 4);                              // several at once, never more than asked
    EXPECT_LE(server.connectionsAccepted(), 4u);     // and on connections kept for the next file

    // Files counted in manifest order, each one's bar its own bytes, the overall bar forward only.
    auto down = downloading();
    ASSERT_FALSE(down.empty());
    std::size_t lastNumber = 0;
    std::int64_t lastAll = 0, lastFile = 0;
    std::vector<bool> named(files.size());
    for (const auto& p : down) {
        std::size_t i = statusNumber(p);
        ASSERT_GE(i, std::max<std::size_t>(lastNumber, 1)) << p.Status;
        ASSERT_LE(i, files.size());
        if (i != lastNumber) {  // a file is reported whole before the status moves on
            if (lastNumber > 0) {
                EXPECT_EQ(lastFile, files[lastNumber - 1].GzSize) << lastNumber;
            }
            lastFile = 0;
        }
        EXPECT_EQ(p.Status, "Downloading " + std::to_string(i) + " / 30");
        const FileEntry& f = files[i - 1];
        EXPECT_EQ(p.FileName, f.Path);
        EXPECT_EQ(p.FileTotal, f.GzSize);
        EXPECT_GE(p.FileDone, lastFile);  // the head may have nothing yet while others arrive
        EXPECT_LE(p.FileDone, f.GzSize);
        EXPECT_GE(p.AllDone, lastAll);
        EXPECT_EQ(p.AllTotal, gzTotal(files));
        named[i - 1] = true;
        lastNumber = i;
        lastAll = p.AllDone;
        lastFile = p.FileDone;
    }
    EXPECT_EQ(lastFile, files.back().GzSize);
    EXPECT_EQ(std::count(named.begin(), named.end(), true), 30);
    EXPECT_EQ(down.back().Status, "Downloading 30 / 30");
    EXPECT_EQ(down.back().AllDone, gzTotal(files));
}

// One transfer: one file after another in manifest order on one connection, each file's
// reports complete before the next begins.
TEST_F(ParallelSyncTest, OneTransferIsOneFileAfterAnother) {
    auto files = publishMany(12);
    writeFile(game.file(files[4].Path), "an older version");
    auto result = run(files, 1);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 12);
    expectInPlace(files);
    EXPECT_EQ(peak, 1);
    EXPECT_EQ(server.connectionsAccepted(), 1u);

    std::vector<std::string> asked, expected;
    for (const auto& r : server.requests()) asked.push_back(r.target);
    for (const auto& f : files) expected.push_back("/update/files/" + f.Path + ".gz?h=" + f.Hash.substr(0, 12));
    EXPECT_EQ(asked, expected);

    // Every report as the run has always made them: the file's own bytes, growing, and the
    // overall bar at the files before it plus those bytes.
    std::size_t file = 0;
    std::int64_t before = 0, last = 0;
    for (const auto& p : downloading()) {
        if (statusNumber(p) != file + 1) {
            ASSERT_EQ(last, files[file].GzSize) << "file " << file << " ended early";
            before += files[file].GzSize;
            ++file;
            last = 0;
        }
        ASSERT_EQ(statusNumber(p), file + 1) << p.Status;
        EXPECT_EQ(p.FileName, files[file].Path);
        EXPECT_GT(p.FileDone, last);
        EXPECT_EQ(p.AllDone, before + p.FileDone);
        last = p.FileDone;
    }
    EXPECT_EQ(file, files.size() - 1);
    EXPECT_EQ(last, files.back().GzSize);
}

// The run fails with the first failing file in manifest order, even when a later file fails
// first; what arrived meanwhile is whole, in place and counted.
TEST_F(ParallelSyncTest, FailureNamesTheFirstFailingFile) {
    auto files = publishMany(20);
    const std::string early = "/update/files/" + files[3].Path + ".gz", late = "/update/files/" + files[6].Path + ".gz";
    // The early file fails slowly, the late one at once.
    server.route(early, [](const TestRequest&, TestConn& conn) {
        conn.waitUntilStopped(std::chrono::milliseconds(300));
        conn.respond(503, "");
    });
    server.route(late, respondWith(404, ""));

    auto result = run(files, 4);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->text(), files[3].Path + ": " + server.url(early) + "?...: HTTP 503");
    int placed = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        SCOPED_TRACE(files[k].Path);
        EXPECT_FALSE(statPath(game.file(files[k].Path + ".rgt-tmp")));
        auto content = statPath(game.file(files[k].Path)) ? std::optional(readFile(game.file(files[k].Path))) : std::nullopt;
        if (k < 3) {
            EXPECT_TRUE(content);
        } else if (k == 3 || k == 6) {
            EXPECT_FALSE(content);
        }
        if (!content) continue;
        EXPECT_EQ(sha256Hex(*content), files[k].Hash);
        ++placed;
    }
    EXPECT_EQ(result.count, placed);
    EXPECT_EQ(waits, 4);  // three attempts of each failing file, no wait after the last
}

// Cancelling the run's context stops every download in flight. (The bodies trickle: WinHTTP
// under Wine can't be woken from a read that is already waiting, only stopped before the next.)
TEST_F(ParallelSyncTest, CancellationStopsEveryTransfer) {
    auto files = publishMany(8);
    std::string noise(65536, '\0');
    std::uint32_t x = 3;
    for (auto& c : noise) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    for (const auto& f : files)
        server.route("/update/files/" + f.Path + ".gz", counted(trickle(gzipBytes(noise), 1, std::chrono::milliseconds(50))));
    Context cancellable = Context::background().withCancel();
    ctx = cancellable;
    std::jthread canceller([&] {
        for (int i = 0; i < 2000 && inFlight < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        cancellable.cancel();
    });
    auto result = run(files, 4);
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->is(errCanceled())) << result.error->text();
    EXPECT_EQ(result.count, 0);
    EXPECT_EQ(waits, 0);
    EXPECT_EQ(server.requests().size(), 4u);
    for (const auto& f : files) EXPECT_FALSE(statPath(game.file(f.Path + ".rgt-tmp"))) << f.Path;
}

}  // namespace
}  // namespace runegate
