// Requests that a host fails go to the next address of the same folder; answers that the
// folder gives (a 404, a corrupted file) do not.

#include <gtest/gtest.h>

#include <optional>

#include "core/engine/transport/address_list.h"
#include "core/engine/transport/host_failure.h"
#include "core/platform/fs.h"
#include "support/engine_test_seam.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// The address of a server that is gone: nothing listens there any more.
std::string downAddress() {
    TestServer gone;
    return gone.url("/update");
}

std::size_t requestsFor(const TestServer& server, std::string_view path) {
    std::size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
}

struct MirrorFixture : ::testing::Test {
    TestServer mirror;
    TempDir game;
    Context ctx = Context::background();

    std::unique_ptr<Engine> engineFor(const std::string& main) {
        auto engine = NewEngine(game.path(), main);
        engine->Mirrors = {mirror.url("/update")};
        engine->RetryWait = [](std::chrono::seconds) {};
        return engine;
    }

    // Publishes content at server as the gzip copy of rel and returns its manifest entry.
    static FileEntry publish(TestServer& server, const std::string& rel, const std::string& content) {
        std::string gz = gzipBytes(content);
        server.route("/update/files/" + rel + ".gz", respondWith(200, gz));
        return FileEntry{rel, static_cast<std::int64_t>(content.size()), sha256Hex(content),
                         static_cast<std::int64_t>(gz.size())};
    }
};

const std::string manifestText =
    R"({"generated":"g","settings":{"serverName":"Kestrana"},"files":[{"p":"a.txt","s":5,"h":")" +
    sha256Hex("hello") + R"(","z":25}]})";

TEST_F(MirrorFixture, AHostThatFailsHandsTheSameRequestToTheMirror) {
    struct Case {
        const char* name;
        std::optional<TestHandler> mainAnswer;  // none: nothing listens at the main address
    };
    const Case cases[] = {
        {"down", std::nullopt},
        {"503", respondWith(503, "busy")},
        {"500", respondWith(500, "broken")},
        {"429", respondWith(429, "slow down")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer main;
        if (c.mainAnswer) main.fallback(*c.mainAnswer);
        const std::string mainAddress = c.mainAnswer ? main.url("/update") : downAddress();
        mirror.route("/update/manifest.json", respondWith(200, manifestText));
        publish(mirror, "a.txt", "hello");

        auto engine = engineFor(mainAddress);
        auto manifest = engine->FetchManifest(ctx);
        ASSERT_TRUE(manifest) << manifest.error().text();
        SyncResult result = engine->Sync(ctx, *manifest, false);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_EQ(result.count, 1);
        EXPECT_EQ(readFile(joinPath(game.path(), "a.txt")), "hello");
        // Once the main address failed, the run's requests start at the mirror.
        if (c.mainAnswer) {
            EXPECT_EQ(main.requests().size(), 1u);
        }
        (void)removeFile(joinPath(game.path(), "a.txt"));
    }
}

TEST_F(MirrorFixture, AStalledTransferIsTakenUpByTheMirrorOnTheNextAttempt) {
    TestServer main;
    main.route("/update/manifest.json", respondWith(200, manifestText));
    main.route("/update/files/a.txt.gz", stallAfter("HTTP/1.1 200 OK\r\nContent-Length: 25\r\n\r\n\x1f"));
    publish(mirror, "a.txt", "hello");
    auto engine = engineFor(main.url("/update"));
    EngineTestSeam::setIdleLimit(*engine, 1s);

    auto manifest = engine->FetchManifest(ctx);
    ASSERT_TRUE(manifest) << manifest.error().text();
    SyncResult result = engine->Sync(ctx, *manifest, false);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(readFile(joinPath(game.path(), "a.txt")), "hello");
    EXPECT_EQ(requestsFor(main, "/update/files/a.txt.gz"), 1u);
    EXPECT_EQ(requestsFor(mirror, "/update/files/a.txt.gz"), 1u);
}

// The folder's own answers are the same at every address: asking the next one would only
// hide the fault.
TEST_F(MirrorFixture, AMissingOrCorruptedFileIsNoHostFailure) {
    struct Case {
        const char* name;
        TestHandler mainFile;
        const char* expected;
    };
    const Case cases[] = {
        {"404", respondWith(404, "no such file"), "HTTP 404"},
        {"corrupted", respondWith(200, gzipBytes("HELLO")), "downloaded file is corrupted"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer main, spare;
        main.route("/update/manifest.json", respondWith(200, manifestText));
        main.route("/update/files/a.txt.gz", c.mainFile);
        publish(spare, "a.txt", "hello");
        auto engine = NewEngine(game.path(), main.url("/update"));
        engine->Mirrors = {spare.url("/update")};
        engine->RetryWait = [](std::chrono::seconds) {};

        auto manifest = engine->FetchManifest(ctx);
        ASSERT_TRUE(manifest) << manifest.error().text();
        SyncResult result = engine->Sync(ctx, *manifest, false);
        ASSERT_TRUE(result.error);
        EXPECT_NE(result.error->text().find(c.expected), std::string::npos) << result.error->text();
        EXPECT_TRUE(spare.requests().empty());
        EXPECT_FALSE(statPath(joinPath(game.path(), "a.txt")));
    }
}

TEST_F(MirrorFixture, EveryAddressDownFailsWithTheLastReason) {
    auto engine = NewEngine(game.path(), downAddress());
    engine->Mirrors = {downAddress()};
    auto manifest = engine->FetchManifest(ctx);
    ASSERT_FALSE(manifest);
    EXPECT_NE(manifest.error().text().find(engine->Mirrors[0]), std::string::npos) << manifest.error().text();
}

// A mirror that the manifest names serves the files it lists, checked by their hashes, and
// never a document: the news still comes from the configured addresses only.
TEST_F(MirrorFixture, TheManifestsMirrorsServeFilesNotDocuments) {
    TestServer main;
    const std::string listed = R"({"generated":"g","mirrors":[")" + mirror.url("/update") +
                               R"("],"files":[{"p":"a.txt","s":5,"h":")" + sha256Hex("hello") + R"(","z":25}]})";
    main.route("/update/manifest.json", respondWith(200, listed));
    main.route("/update/files/a.txt.gz", respondWith(503, "busy"));
    main.route("/update/news.json", respondWith(503, "busy"));
    publish(mirror, "a.txt", "hello");
    mirror.route("/update/news.json", respondWith(200, R"([{"title":"from the mirror"}])"));
    auto engine = NewEngine(game.path(), main.url("/update"));
    engine->RetryWait = [](std::chrono::seconds) {};

    auto manifest = engine->FetchManifest(ctx);
    ASSERT_TRUE(manifest) << manifest.error().text();
    ASSERT_EQ(manifest->Mirrors, std::vector<std::string>{mirror.url("/update")});
    SyncResult result = engine->Sync(ctx, *manifest, false);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(readFile(joinPath(game.path(), "a.txt")), "hello");

    auto news = engine->FetchNews(ctx, "");
    EXPECT_FALSE(news);
    EXPECT_EQ(requestsFor(mirror, "/update/news.json"), 0u);
}

// A manifest mirror that the HTTP client can't ask (another scheme, none) is skipped for the
// next one, and the log names it once, when the manifest arrives.
TEST_F(MirrorFixture, AManifestMirrorRunegateCantAskIsSkippedForTheNext) {
    TestServer main;
    const std::string listed = R"({"generated":"g","mirrors":["ftp://127.0.0.1/update/","file:///srv/update/",")" +
                               mirror.url("/update") + R"("],"files":[{"p":"a.txt","s":5,"h":")" + sha256Hex("hello") +
                               R"(","z":25}]})";
    main.route("/update/manifest.json", respondWith(200, listed));
    main.route("/update/files/a.txt.gz", respondWith(503, "busy"));
    publish(mirror, "a.txt", "hello");
    auto engine = NewEngine(game.path(), main.url("/update"));
    engine->RetryWait = [](std::chrono::seconds) {};
    TempDir logs;
    engine->Log = std::make_shared<RunLog>(logs.file("Runegate.log"));

    auto manifest = engine->FetchManifest(ctx);
    ASSERT_TRUE(manifest) << manifest.error().text();
    SyncResult result = engine->Sync(ctx, *manifest, false);
    ASSERT_FALSE(result.error) << result.error->text();
    EXPECT_EQ(readFile(joinPath(game.path(), "a.txt")), "hello");
    const std::string log = readFile(logs.file("Runegate.log"));
    for (const std::string skipped : {"ftp://127.0.0.1/update/", "file:///srv/update/"}) {
        const std::string named = "mirror " + skipped + " (skipped: Runegate asks only http:// and https:// addresses)";
        const auto at = log.find(named);
        EXPECT_NE(at, std::string::npos) << log;
        EXPECT_EQ(log.find(named, at + 1), std::string::npos) << "named once: " << log;
    }
}

// The statuses that say the host is unwell are those a mirror may answer instead
// (RequestFailureTest follows each kind of failure from the request to its kind).
TEST(HostFailureTest, StatusesThatSayTheHostIsUnwell) {
    for (int status : {500, 502, 503, 504, 408, 429}) EXPECT_TRUE(isHostStatus(status)) << status;
    for (int status : {301, 400, 401, 403, 404, 410, 416}) EXPECT_FALSE(isHostStatus(status)) << status;
    EXPECT_TRUE(hostFailed(Error::wrap("Get \"x\": ", errDeadlineExceeded())));
    EXPECT_FALSE(hostFailed(Error::wrap("Get \"x\": ", errCanceled())));
}

TEST(AddressListTest, NamesAndOrder) {
    EXPECT_EQ(parseAddresses(" https://a/x/, http://b/y\tftp://c/ d https://e/"),
              (std::vector<std::string>{"https://a/x/", "http://b/y", "https://e/"}));
    EXPECT_EQ(unusableAddresses(" https://a/x/, http://b/y\tftp://c/ d https://e/ file:///f/"),
              (std::vector<std::string>{"ftp://c/", "d", "file:///f/"}));
    AddressList list("http://main/", {"http://m1/", "", "http://main/", "ftp://m/", "http://m2/", "http://m1/"});
    EXPECT_EQ(list.addresses(), (std::vector<std::string>{"http://main/", "http://m1/", "http://m2/"}));
    list.failed(1);  // not first: nothing moves
    EXPECT_EQ(list.first(), 0u);
    list.failed(0);
    list.failed(0);  // a second transfer failing at the same address skips no further
    EXPECT_EQ(list.first(), 1u);
    list.failed(1);
    list.failed(2);
    EXPECT_EQ(list.first(), 0u);  // round again
}

}  // namespace
}  // namespace runegate
