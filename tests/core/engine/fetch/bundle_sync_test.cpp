#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "core/platform/fs.h"
#include "core/store/store_hash.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

// How a bundle's host answers a request with a Range.
enum class Host { ranges, ignoresRange, wrongContentRange, missing, cutShort };

// One bundle's bytes served as a host would: 206 with the range asked for, or otherwise.
TestHandler bundleHost(std::string bytes, Host host) {
    return [bytes = std::move(bytes), host](const TestRequest& r, TestConn& conn) {
        long long first = 0, last = 0;
        const bool ranged = std::sscanf(r.header("Range").c_str(), "bytes=%lld-%lld", &first, &last) == 2;
        if (host == Host::missing) return conn.respond(404, "");
        if (host == Host::ignoresRange || !ranged || last >= static_cast<long long>(bytes.size()))
            return conn.respond(200, bytes);
        const std::string part = bytes.substr(first, last - first + 1);
        const long long shown = host == Host::wrongContentRange ? first + 1 : first;
        const std::string range = "bytes " + std::to_string(shown) + "-" + std::to_string(last) + "/" +
                                  std::to_string(bytes.size());
        if (host == Host::cutShort) return truncated(part, part.size() / 2)(r, conn);
        conn.respond(206, part, {{"Content-Range", range}});
    };
}

// Small files published in bundles (and each in its own gzip copy, as mkupdate does).
class BundleSyncTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();
    Manifest manifest;
    std::vector<std::string> bundleBytes;
    std::mutex mu;
    std::vector<Progress> reports;

    void SetUp() override {
        engine->RetryWait = [](std::chrono::seconds) {};
        engine->OnProgress = [this](const Progress& p) {
            std::lock_guard lock(mu);
            reports.push_back(p);
        };
    }

    static std::string content(int k) {
        std::string s;
        for (int i = 0; s.size() < static_cast<std::size_t>(500 + (k * 389) % 7000); ++i)
            s += "file " + std::to_string(k) + " line " + std::to_string(i * 7919 % 10007) + "\n";
        return s;
    }

    // n files, their members cut into bundles of at most bundleSize bytes, in manifest order.
    void publishBundled(int n, std::size_t bundleSize) {
        std::string bundle;
        for (int k = 0; k < n; ++k) {
            char name[32];
            std::snprintf(name, sizeof name, "data/f%03d.txt", k);
            FileEntry f = publish(name, content(k));
            const std::string gz = gzipBytes(content(k));
            if (bundle.size() + gz.size() > bundleSize) closeBundle(bundle);
            f.Bundle = static_cast<std::int64_t>(bundleBytes.size());
            f.BundleOffset = static_cast<std::int64_t>(bundle.size());
            bundle += gz;
            manifest.Files.push_back(f);
        }
        closeBundle(bundle);
    }

    void closeBundle(std::string& bundle) {
        bundleBytes.push_back(bundle);
        manifest.Bundles.push_back(sha256Hex(bundle));
        bundle.clear();
    }

    void host(Host how) {
        for (std::size_t b = 0; b < bundleBytes.size(); ++b)
            server.route("/update/" + shardedPath("bundles", manifest.Bundles[b]), bundleHost(bundleBytes[b], how));
    }

    SyncResult run(unsigned transfers) {
        engine->Transfers = transfers;
        return engine->Sync(ctx, manifest, false);
    }

    // The requests made, by kind: "bundle" or "gz".
    std::pair<int, int> requestCounts() {
        int bundles = 0, copies = 0;
        for (const auto& r : server.requests()) {
            if (r.path.starts_with("/update/bundles/")) {
                ++bundles;
                EXPECT_TRUE(r.header("Range").starts_with("bytes=")) << r.target;
                EXPECT_EQ(r.header("Range").find(','), std::string::npos) << "one range per request";
            }
            if (r.path.ends_with(".gz")) ++copies;
        }
        return {bundles, copies};
    }

    std::vector<std::string> gzAsked() {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.path.ends_with(".gz")) out.push_back(r.path);
        std::ranges::sort(out);
        return out;
    }

    int filesInPlace() {
        int n = 0;
        for (const auto& f : manifest.Files)
            if (std::filesystem::is_regular_file(fsPath(game.file(f.Path))) && sha256Hex(readFile(game.file(f.Path))) == f.Hash)
                ++n;
        return n;
    }
};

// A fresh folder of many small files: one request per bundle run, every file exact, and the
// reports those of one run in manifest order, whatever the number of transfers.
TEST_F(BundleSyncTest, ManySmallFilesComeInAHandfulOfRequests) {
    publishBundled(400, 100'000);
    ASSERT_GE(bundleBytes.size(), 3u);
    host(Host::ranges);
    for (unsigned transfers : {1u, 4u}) {
        SCOPED_TRACE(transfers);
        std::filesystem::remove_all(fsPath(game.file("data")));
        (void)removeFile(engine->CacheFile);
        const std::size_t asked = server.requests().size();
        reports.clear();
        auto result = run(transfers);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_EQ(result.count, 400);
        EXPECT_EQ(filesInPlace(), 400);
        EXPECT_EQ(server.requests().size() - asked, bundleBytes.size());  // a run per bundle, nothing else

        std::int64_t total = 0;
        for (const auto& f : manifest.Files) total += f.GzSize;
        unsigned last = 0;
        std::int64_t lastAll = 0;
        for (const auto& p : reports) {
            unsigned i = 0, n = 0;
            if (std::sscanf(p.Status.c_str(), "Downloading %u / %u", &i, &n) != 2) continue;
            ASSERT_GE(i, last) << p.Status;
            EXPECT_EQ(p.FileName, manifest.Files[i - 1].Path);
            EXPECT_LE(p.FileDone, p.FileTotal);
            EXPECT_GE(p.AllDone, lastAll);
            EXPECT_EQ(p.AllTotal, total);
            last = i;
            lastAll = p.AllDone;
        }
        EXPECT_EQ(last, 400u);
        EXPECT_EQ(lastAll, total);
    }
    EXPECT_EQ(requestCounts().second, 0);
}

// A host that ignores Range sends the whole bundle: the files come from it all the same.
TEST_F(BundleSyncTest, AHostThatIgnoresRangeStillGivesExactFiles) {
    publishBundled(60, 100'000);
    host(Host::ignoresRange);
    // Only some files are needed: the others are in place already.
    for (int k = 0; k < 60; k += 3) writeFile(game.file(manifest.Files[k].Path), content(k));
    auto result = run(4);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(result.count, 40);
    EXPECT_EQ(filesInPlace(), 60);
    auto [bundles, copies] = requestCounts();
    EXPECT_EQ(bundles, static_cast<int>(bundleBytes.size()));
    EXPECT_EQ(copies, 0);
}

// Whatever goes wrong with a bundle sends the files it touches to their own gzip copies, and
// the folder ends up exact.
TEST_F(BundleSyncTest, ABundleThatFailsSendsItsFilesToTheirOwnCopies) {
    struct Case {
        const char* name;
        Host host;
        bool damageFile7;   // a byte of file 7's member changed
        int copiesFetched;  // gzip copies asked for
    };
    const Case cases[] = {
        {"damaged member", Host::ranges, true, 1},
        {"missing bundle", Host::missing, false, 30},
        {"wrong Content-Range", Host::wrongContentRange, false, 30},
        {"body cut short", Host::cutShort, false, -1},  // the files after the cut
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(fsPath(game.file("data")));
        (void)removeFile(engine->CacheFile);
        manifest = {};
        bundleBytes.clear();
        publishBundled(30, 1'000'000);
        ASSERT_EQ(bundleBytes.size(), 1u);
        if (c.damageFile7) bundleBytes[0][manifest.Files[7].BundleOffset + 20] ^= 0x55;
        host(c.host);
        const std::size_t asked = server.requests().size();
        auto result = run(2);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_EQ(result.count, 30);
        EXPECT_EQ(filesInPlace(), 30);
        int copies = 0;
        std::vector<std::string> which;
        const auto requests = server.requests();
        for (std::size_t k = asked; k < requests.size(); ++k)
            if (requests[k].path.ends_with(".gz")) {
                ++copies;
                which.push_back(requests[k].path);
            }
        if (c.copiesFetched >= 0) {
            EXPECT_EQ(copies, c.copiesFetched);
        } else {
            EXPECT_GT(copies, 0);
            EXPECT_LT(copies, 30);
        }
        if (c.damageFile7) {
            EXPECT_EQ(which, std::vector<std::string>{"/update/files/data/f007.txt.gz"});
        }
    }
}

// A file that fails for good in a bundle run (in use: its rename fails) is not fetched
// again; the run ends naming the first failing file in manifest order, and counts the files
// that are really in place.
TEST_F(BundleSyncTest, TheFirstFailingFileInManifestOrderIsNamed) {
    publishBundled(20, 1'000'000);
    host(Host::ranges);
    std::filesystem::create_directories(fsPath(game.file(manifest.Files[12].Path)));  // can't be replaced by a file
    // File 5's member is damaged and its own copy is gone: it fails after its retries.
    bundleBytes[0][manifest.Files[5].BundleOffset + 20] ^= 0x55;
    host(Host::ranges);
    server.route("/update/files/" + manifest.Files[5].Path + ".gz", respondWith(404, ""));
    auto result = run(1);
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->text().starts_with("data/f005.txt: ")) << result.error->text();
    EXPECT_EQ(result.count, filesInPlace());
    EXPECT_EQ(gzAsked(), std::vector<std::string>(3, "/update/files/data/f005.txt.gz"));  // three attempts

    // With file 5 good, file 12 is the first failure: final, never asked for on its own, and
    // the files after it are left as they were.
    bundleBytes[0][manifest.Files[5].BundleOffset + 20] ^= 0x55;
    host(Host::ranges);
    const std::size_t asked = gzAsked().size();
    result = run(4);
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->text().starts_with("data/f012.txt: a game file is in use")) << result.error->text();
    EXPECT_TRUE(result.error->is(errFileInUse()));
    EXPECT_EQ(gzAsked().size(), asked);
    EXPECT_EQ(result.count, 1);
    EXPECT_EQ(filesInPlace(), 12);
}

}  // namespace
}  // namespace runegate
