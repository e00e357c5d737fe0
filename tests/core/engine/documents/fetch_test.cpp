/*
 * Drives the engine's manifest and news fetches against a local test server and checks the
 * addresses requested, the results parsed and the error texts. A test sets a route first and
 * fetches afterwards, since the server answers from the routes set at that moment; setting a route
 * again replaces its answer. Results come back as a value or an error, so a test asserts which one
 * it holds before looking inside.
 */
#include <gtest/gtest.h>

#include <regex>

#include "support/engine_test_seam.h"
#include "core/engine/api/engine.h"
#include "support/test_server.h"

namespace runegate {
namespace {

using namespace std::chrono_literals;
using namespace testing;

const std::string manifestJson =
    R"({"generated":"2026-12-01","updater":{"s":10,"h":"abc"},"settings":{"serverName":"Kestrana"},)"
    R"("files":[{"p":"system/l2.exe","s":3,"h":"x","z":2}]})";

class FetchTest : public ::testing::Test {
protected:
    TestServer server;
    Context ctx = Context::background();
    // Takes the base exactly as given, so a test can vary its trailing slash or leave it empty.
    std::unique_ptr<Engine> engine(const std::string& base) { return NewEngine("game", base); }
};

TEST_F(FetchTest, ManifestUrlWithAndWithoutTrailingSlash) {
    server.route("/update/manifest.json", respondWith(200, manifestJson));
    // Both spellings must reach the one route: "/update" gains a slash before the file name and
    // "/update/" doesn't get a second.
    for (const std::string& base : {server.url("/update"), server.url("/update/")}) {
        SCOPED_TRACE(base);
        auto m = engine(base)->FetchManifest(ctx);
        ASSERT_TRUE(m) << m.error().text();
        EXPECT_EQ(m->Settings.ServerName, "Kestrana");
        ASSERT_EQ(m->Files.size(), 1u);
        EXPECT_EQ(m->Files[0].Path, "system/l2.exe");
    }
    // Checks the requests of both passes together. The route has no query, yet the request must
    // carry ?t= and at least ten digits.
    for (const auto& r : server.requests()) {
        EXPECT_TRUE(std::regex_match(r.target, std::regex(R"(/update/manifest\.json\?t=\d{10,})"))) << r.target;
        EXPECT_EQ(r.header("Cache-Control"), "no-cache");
        EXPECT_EQ(r.header("User-Agent"), "Runegate/1.0");
    }
}

TEST_F(FetchTest, NonOkStatusNamesTheFullUrl) {
    server.route("/update/manifest.json", respondWith(404, "not here"));
    auto m = engine(server.url("/update"))->FetchManifest(ctx);
    ASSERT_FALSE(m);
    std::string expected = "^" + std::regex_replace(server.url("/update/manifest.json"), std::regex(R"([.?])"), R"(\$&)") +
                           R"(\?\.\.\.: HTTP 404$)";  // the query, where hosts may take a token, left out
    EXPECT_TRUE(std::regex_match(m.error().text(), std::regex(expected))) << m.error().text();

    // Only 200 counts as success: 204 and 206 fail although they are 2xx codes. 206 and 500 carry
    // a good manifest, so the status alone must cause the failure; 204 and 304 may not have a body
    // in HTTP.
    for (int code : {204, 206, 304, 500}) {
        SCOPED_TRACE(code);
        server.route("/update/manifest.json", respondWith(code, code == 204 || code == 304 ? "" : manifestJson));
        auto again = engine(server.url("/update"))->FetchManifest(ctx);
        ASSERT_FALSE(again);
        EXPECT_NE(again.error().text().find(": HTTP " + std::to_string(code)), std::string::npos);
    }
}

TEST_F(FetchTest, BadManifestsArePrefixed) {
    struct Row {
        const char* name;
        std::string body;
    };
    // The last row is valid JSON as a whole: 14 bytes of opening, 67108864 of x and 2 of closing.
    // It fails because reading stops inside the string, before the closing quote.
    const std::vector<Row> rows = {
        {"empty", ""},
        {"not json", "<html>"},
        {"size as text", R"({"files":[{"p":"a","s":"12"}]})"},
        {"negative size", R"({"files":[{"p":"a","s":-5}]})"},
        {"cut off at 64 MiB", R"({"generated":")" + std::string(64 * 1024 * 1024, 'x') + R"("})"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        server.route("/manifest.json", respondWith(200, row.body));
        auto m = engine(server.url("/"))->FetchManifest(ctx);
        ASSERT_FALSE(m);
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(m.error().text().rfind("bad manifest: ", 0), 0u) << m.error().text();
    }
}

TEST_F(FetchTest, ManifestEndsAtItsValue) {
    // The value is complete; the connection then goes silent. Nothing after it is read.
    server.route("/manifest.json", stallAfter("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + manifestJson + "\n"));
    // The header promises 100000 bytes that don't come, so a fetch that waited for the full body
    // would not succeed here.
    auto m = engine(server.url(""))->FetchManifest(ctx);
    ASSERT_TRUE(m) << m.error().text();
    EXPECT_EQ(m->Files.size(), 1u);

    // A JSON null is a manifest with nothing in it, unlike the empty body above, which is an
    // error.
    server.route("/manifest.json", respondWith(200, "null"));
    auto empty = engine(server.url(""))->FetchManifest(ctx);
    ASSERT_TRUE(empty) << empty.error().text();
    EXPECT_FALSE(empty->Updater);
    EXPECT_TRUE(empty->Files.empty());
}

TEST_F(FetchTest, TimeLimitCoversTheBody) {
    server.route("/m", stallAfter("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n{\"files\":["));
    auto e = engine(server.url(""));
    // The headers arrive at once, so the call itself succeeds; the 300 ms must run out later,
    // while the body is read.
    auto r = EngineTestSeam::get(*e, ctx, server.url("/m"), 300ms);
    ASSERT_TRUE(r) << r.error().text();
    char buf[100];
    // Starts at 1 only to enter the loop, which ends on an error or on 0 at the body's end; the
    // error is the outcome wanted.
    Result<std::size_t> n = std::size_t{1};
    while (n && *n > 0) n = r->body->read(buf);
    ASSERT_FALSE(n);
    EXPECT_TRUE(n.error().is(errDeadlineExceeded())) << n.error().text();
}

TEST_F(FetchTest, EmptyBaseFailsAsARequest) {
    auto m = engine("")->FetchManifest(ctx);
    ASSERT_FALSE(m);
    EXPECT_NE(m.error().text().find("\"/manifest.json?...\""), std::string::npos) << m.error().text();
}

// An empty reference means news.json in the base folder, a relative one is joined to the base with
// its space sent as %20, and a full address replaces the base.
TEST_F(FetchTest, NewsReferences) {
    const std::string news = R"([{"date":"12 Dec","title":"Winter","text":"Snow"}])";
    server.route("/update/news.json", respondWith(200, news));
    server.route("/update/news/latest%20news.json", respondWith(200, "[]"));
    server.route("/elsewhere/news", respondWith(200, "null"));
    server.route("/update/object.json", respondWith(200, "{}"));
    auto e = engine(server.url("/update"));

    auto items = e->FetchNews(ctx, "");
    ASSERT_TRUE(items) << items.error().text();
    ASSERT_EQ(items->size(), 1u);
    EXPECT_EQ((*items)[0].Title, "Winter");

    auto spaced = e->FetchNews(ctx, "news/latest news.json");
    ASSERT_TRUE(spaced) << spaced.error().text();
    EXPECT_TRUE(spaced->empty());

    auto absolute = e->FetchNews(ctx, server.url("/elsewhere/news?lang=en"));
    ASSERT_TRUE(absolute) << absolute.error().text();
    EXPECT_TRUE(absolute->empty());
    EXPECT_TRUE(std::regex_match(server.requests().back().target, std::regex(R"(/elsewhere/news\?lang=en\?t=\d+)")))
        << server.requests().back().target;

    // News must be a list or null, so an object fails, and the error must not call it a manifest.
    auto object = e->FetchNews(ctx, "object.json");
    ASSERT_FALSE(object);
    EXPECT_EQ(object.error().text().find("bad manifest"), std::string::npos);

    server.route("/update/big.json", respondWith(200, R"([{"text":")" + std::string(4 * 1024 * 1024, 'x') + R"("}])"));
    EXPECT_FALSE(e->FetchNews(ctx, "big.json"));  // cut off at 4 MiB
}

}  // namespace
}  // namespace runegate
