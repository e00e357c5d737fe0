#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <thread>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/engine/log/log_scrub.h"
#include "core/engine/log/run_log.h"
#include "core/platform/fs.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

std::vector<std::string> linesOf(const std::string& path) {
    std::vector<std::string> lines;
    if (!statPath(path)) return lines;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(RunLogTest, RotatesPastTheBoundKeepingTwoFiles) {
    TempDir dir;
    const std::string path = joinPath(dir.path(), "Runegate.log");
    const std::int64_t bound = 1000;
    RunLog log(path, bound);
    for (int i = 0; i < 100; ++i) log.write("line " + std::to_string(i) + std::string(40, '.'));

    auto current = linesOf(path);
    auto older = linesOf(rotatedLogPath(path));
    ASSERT_FALSE(current.empty());
    ASSERT_FALSE(older.empty());
    EXPECT_LE(statPath(path)->size, bound);
    EXPECT_LE(statPath(rotatedLogPath(path))->size, bound);
    EXPECT_FALSE(statPath(path + ".2"));
    // The newest lines are kept, in order and whole, the last one last.
    EXPECT_NE(current.back().find("line 99...."), std::string::npos) << current.back();
    EXPECT_NE(older.back().find("line " + std::to_string(99 - current.size())), std::string::npos);
}

TEST(RunLogTest, LinesFromManyThreadsArriveWhole) {
    TempDir dir;
    const std::string path = joinPath(dir.path(), "Runegate.log");
    RunLog log(path);
    constexpr int threads = 4, each = 200;
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < threads; ++t)
            writers.emplace_back([&, t] {
                for (int i = 0; i < each; ++i) log.write("writer " + std::to_string(t) + " line " + std::to_string(i) + " end");
            });
    }
    std::set<std::string> seen;
    for (const std::string& line : linesOf(path)) {
        auto at = line.find("writer ");
        ASSERT_NE(at, std::string::npos) << line;
        ASSERT_TRUE(line.ends_with(" end")) << line;
        seen.insert(line.substr(at));
    }
    EXPECT_EQ(seen.size(), std::size_t{threads * each});
}

TEST(RunLogTest, AnEntryIsOneLineWithItsTime) {
    TempDir dir;
    const std::string path = joinPath(dir.path(), "Runegate.log");
    RunLog(path).write("Cannot reach the update server.\nGet \"x\": refused");
    auto lines = linesOf(path);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with("Z Cannot reach the update server. Get \"x\": refused")) << lines[0];
}

// A log that can't be written loses its lines and says why once, to whoever made it; a FIFO is
// never waited on. One that can be written says nothing.
TEST(RunLogTest, ALogThatCantBeWrittenSaysSoOnce) {
    TempDir dir;
    std::vector<std::string> unwritable = {dir.file("no/such/folder/Runegate.log"), dir.file("folder.log")};
    std::filesystem::create_directories(fsPath(dir.file("folder.log")));
#ifndef _WIN32
    ASSERT_EQ(::mkfifo(dir.file("fifo.log").c_str(), 0644), 0);
    unwritable.push_back(dir.file("fifo.log"));
#endif
    auto troubleOf = [](const std::string& path) {
        std::vector<std::string> heard;
        RunLog log(path, RunLog::defaultBound, [&](const Error& e) { heard.push_back(e.text()); });
        log.write("one");
        log.write("two");
        return heard;
    };
    for (const std::string& path : unwritable) {
        SCOPED_TRACE(path);
        auto heard = troubleOf(path);
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_NE(heard[0].find(path), std::string::npos) << heard[0];
    }
    EXPECT_TRUE(troubleOf(dir.file("Runegate.log")).empty());
    EXPECT_EQ(linesOf(dir.file("Runegate.log")).size(), 2u);
}

TEST(LogScrubTest, AddressesLoseUserInformationAndQueries) {
    const struct {
        const char* text;
        const char* scrubbed;
    } cases[] = {
        {"update address https://player:s3cret@example.com/update/", "update address https://example.com/update/"},
        {"Get \"http://u:p@h:8080/files/a.gz?h=0123\": refused", "Get \"http://h:8080/files/a.gz?...\": refused"},
        {"https://cdn.example.net/x/manifest.json?token=abc&t=1: HTTP 503",
         "https://cdn.example.net/x/manifest.json?...: HTTP 503"},
        {"mirror http://a/ and https://b/?key=1 end", "mirror http://a/ and https://b/?... end"},
        {"a path with @ in it: system/a@b.txt", "a path with @ in it: system/a@b.txt"},
        {"http://host/a@b/c", "http://...@b/c"},
        {"HTTP://u:p@h/x?q=1 and Https://v:w@k/ end", "HTTP://h/x?... and Https://k/ end"},
        {"no address at all", "no address at all"},
    };
    for (const auto& c : cases) EXPECT_EQ(scrubSecrets(c.text), c.scrubbed) << c.text;
}

// What a run leaves for support: where it went, what it found, what failed and why.
TEST(RunLogTest, ARunLogsAddressesChecksFetchesAndFailures) {
    TestServer main, mirror;
    TempDir game;
    main.fallback(respondWith(503, "busy"));
    const std::string content = "hello";
    std::string gz = gzipBytes(content);
    mirror.route("/update/files/a.txt.gz", respondWith(200, gz));
    mirror.route("/update/files/b.txt.gz", respondWith(404, "gone"));
    mirror.route("/update/manifest.json",
                 respondWith(200, R"({"generated":"g","files":[{"p":"a.txt","s":5,"h":")" + sha256Hex(content) +
                                      R"(","z":)" + std::to_string(gz.size()) + R"(},{"p":"b.txt","s":1,"h":")" +
                                      sha256Hex("b") + R"(","z":21}]})"));
    auto engine = NewEngine(game.path(), main.url("/update"));
    engine->Mirrors = {mirror.url("/update")};
    engine->Transfers = 1;
    engine->RetryWait = [](std::chrono::seconds) {};
    const std::string logPath = joinPath(game.path(), "Runegate.log");
    engine->Log = std::make_shared<RunLog>(logPath);

    auto manifest = engine->FetchManifest(Context::background());
    ASSERT_TRUE(manifest) << manifest.error().text();
    SyncResult result = engine->Sync(Context::background(), *manifest, false);
    ASSERT_TRUE(result.error);

    const std::string log = readFile(logPath);
    for (const std::string& expected : {
             "address failed: " + main.url("/update/manifest.json") + "?...: HTTP 503",
             "manifest from " + mirror.url("/update") + ": 2 files, generated g, unsigned",
             std::string("check: 2 files in "),
             std::string(", 2 to fetch ("),
             "b.txt: attempt 1 of 3 failed: " + mirror.url("/update/files/b.txt.gz") + "?...: HTTP 404",
             std::string("b.txt: attempt 3 of 3 failed: "),
             "fetched 1 of 2 files, " + std::to_string(gz.size()) + " bytes received in ",
         }) {
        EXPECT_NE(log.find(expected), std::string::npos) << expected << "\n--- log:\n" << log;
    }
}

}  // namespace
}  // namespace runegate
