#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "core/platform/http.h"
#include "support/gzip.h"
#include "support/test_server.h"

namespace runegate {
namespace {

using namespace std::chrono_literals;
using namespace testing;

std::string readAll(Reader& body, std::optional<Error>* error = nullptr, std::size_t piece = 4096) {
    std::string out;
    std::vector<char> buf(piece);
    for (;;) {
        auto n = body.read(buf);
        if (!n) {
            if (error) *error = n.error();
            return out;
        }
        if (*n == 0) return out;
        out.append(buf.data(), *n);
    }
}

class HttpClientTest : public ::testing::Test {
protected:
    TestServer server;
    std::shared_ptr<HttpClient> client = newHttpClient();
    Context ctx = Context::background();

    Result<HttpResponse> get(const std::string& path, Context c = Context::background()) {
        return client->get(c, HttpRequest{server.url(path), {{"X-Probe", "yes"}}, {}});
    }
};

TEST_F(HttpClientTest, ReadsBodyAndSendsHeaders) {
    std::string big(3 * 1024 * 1024 + 17, 'q');
    server.route("/big", respondWith(200, big));
    auto r = get("/big");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(readAll(*r->body), big);
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("X-Probe"), "yes");
}

// Bodies many times larger than what the client keeps unread, taken in pieces of sizes that
// never line up with libcurl's, arrive whole and in order: plain, and through the content
// coding that libcurl undoes (where one piece off the wire becomes many).
TEST_F(HttpClientTest, LargeBodiesArriveWholeAndInOrder) {
    std::string lines;
    for (int i = 0; lines.size() < 4 * 1024 * 1024; ++i) lines += "line " + std::to_string(i) + "\n";
    // Pieces of 7 bytes read a smaller body: a read is a round of system calls, and a
    // million of them take minutes under Wine without crossing more kinds of boundary.
    const std::string head = lines.substr(0, 64 * 1024);
    server.route("/plain", respondWith(200, lines));
    server.route("/coded", gzipEncoded(lines));
    server.route("/plain-head", respondWith(200, head));
    server.route("/coded-head", gzipEncoded(head));
    const struct {
        std::string path;
        std::size_t piece;
        const std::string& body;
    } cases[] = {
        {"/plain-head", 7, head}, {"/plain", 4093, lines}, {"/plain", 300000, lines},
        {"/coded-head", 7, head}, {"/coded", 4093, lines}, {"/coded", 300000, lines},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path + " in pieces of " + std::to_string(c.piece));
        auto r = get(c.path);
        ASSERT_TRUE(r) << r.error().text();
        std::optional<Error> error;
        std::string got = readAll(*r->body, &error, c.piece);
        EXPECT_FALSE(error);
        EXPECT_TRUE(got == c.body) << got.size() << " bytes of " << c.body.size();
    }
}

TEST_F(HttpClientTest, FollowsRedirectsAndReportsTheFinalStatus) {
    server.route("/a", redirectTo("/b", 301));
    server.route("/b", redirectTo(server.url("/c"), 307));
    server.route("/c", respondWith(200, "arrived"));
    server.route("/gone", redirectTo("/missing"));
    server.route("/loop", redirectTo("/loop"));

    auto r = get("/a");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(readAll(*r->body), "arrived");

    auto gone = get("/gone");
    ASSERT_TRUE(gone);
    EXPECT_EQ(gone->status, 404);

    auto loop = get("/loop");
    ASSERT_FALSE(loop);
    EXPECT_NE(loop.error().text().find(server.url("/loop")), std::string::npos) << loop.error().text();
    auto loops = server.requests().size() - 5;  // after /a, /b, /c, /gone and /missing
    EXPECT_GE(loops, 10u);  // the first request and at most ten redirects followed
    EXPECT_LE(loops, 12u);
}

// The final response's Content-Range, as sent; a redirect's own is not the answer's.
TEST_F(HttpClientTest, ReportsTheFinalResponsesContentRange) {
    server.route("/part", servingRanges("0123456789"));
    server.route("/moved", [](const TestRequest&, TestConn& conn) {
        conn.respond(302, "", {{"Location", "/plain"}, {"Content-Range", "bytes 0-0/1"}});
    });
    server.route("/plain", respondWith(200, "whole"));
    struct Case {
        const char* path;
        std::string range;
        int status;
        std::string contentRange;
        std::string body;
    };
    const Case cases[] = {
        {"/part", "bytes=3-5", 206, "bytes 3-5/10", "345"},
        {"/part", "bytes=7-", 206, "bytes 7-9/10", "789"},
        {"/part", "", 200, "", "0123456789"},
        {"/moved", "bytes=3-5", 200, "", "whole"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.range);
        HttpRequest request{server.url(c.path), {}, {}, false};
        if (!c.range.empty()) request.headers.push_back({"Range", c.range});
        auto r = client->get(ctx, request);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r->status, c.status);
        EXPECT_EQ(r->contentRange, c.contentRange);
        EXPECT_EQ(readAll(*r->body), c.body);
    }
}

TEST_F(HttpClientTest, UndoesGzipContentCoding) {
    server.route("/z", gzipEncoded("{\"hello\":\"world\"}"));
    auto r = get("/z");
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(readAll(*r->body), "{\"hello\":\"world\"}");
    EXPECT_NE(server.requests()[0].header("Accept-Encoding").find("gzip"), std::string::npos);
}

TEST_F(HttpClientTest, TransportFailuresNameTheUrl) {
    std::string closedPort;
    {
        TestServer gone;
        closedPort = gone.url("/x");
    }
    for (const std::string& url : {closedPort, std::string("/manifest.json?t=1"), std::string(""),
                                  std::string("ftp://127.0.0.1/x")}) {
        SCOPED_TRACE(url);
        auto r = client->get(ctx, HttpRequest{url, {}, {}});
        ASSERT_FALSE(r);
        // As texts show an address: its query (and any user information) left out.
        EXPECT_NE(r.error().text().find("\"" + shownAddress(url) + "\""), std::string::npos) << r.error().text();
    }
}

#ifndef _WIN32
// A variable of the environment set for one test and put back as it was after it.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedVariable() {
        if (old_) setenv(name_.c_str(), old_->c_str(), 1);
        else unsetenv(name_.c_str());
    }

private:
    std::string name_;
    std::optional<std::string> old_;
};

// libcurl takes a proxy from http_proxy (and https_proxy, all_proxy): when that proxy does
// not answer, the error says that it was the proxy, at its address, not the update server;
// with a user name and password in the variable, those stay out of the text.
TEST_F(HttpClientTest, ADeadProxyIsNamed) {
    server.route("/x", respondWith(200, "through no proxy"));
    std::string deadPort;
    {
        TestServer gone;
        const std::string url = gone.url("");
        deadPort = url.substr(url.rfind(':') + 1);
    }
    const std::string dead = "http://127.0.0.1:" + deadPort;
    struct Row {
        const char* name;
        std::string variable;
        std::string value;
        std::string says;  // a part of the error text
    };
    const std::vector<Row> rows = {
        {"http_proxy", "http_proxy", dead, "could not reach the proxy " + dead + " (from http_proxy): "},
        {"all_proxy", "all_proxy", dead, "could not reach the proxy " + dead + " (from all_proxy): "},
        {"without a scheme", "http_proxy", "127.0.0.1:" + deadPort, "could not reach the proxy " + dead + " (from http_proxy): "},
        {"with a password", "http_proxy", "http://runegate:s3cret@127.0.0.1:" + deadPort,
         "could not reach the proxy " + dead + " (from http_proxy): "},
    };
    ScopedVariable noProxy("no_proxy", nullptr), noProxyUpper("NO_PROXY", nullptr), all("all_proxy", nullptr),
        allUpper("ALL_PROXY", nullptr);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedVariable http("http_proxy", nullptr);
        ScopedVariable proxy(row.variable.c_str(), row.value.c_str());
        auto r = get("/x");
        ASSERT_FALSE(r) << "answered " << r->status;
        const std::string& text = r.error().text();
        EXPECT_EQ(text.rfind("Get \"" + server.url("/x") + "\": ", 0), 0u) << text;
        EXPECT_NE(text.find(row.says), std::string::npos) << text;
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
        EXPECT_EQ(r.error().kind(), ErrorKind::Transient);
    }
    // An address that no_proxy exempts goes straight to the server; and a server that is gone
    // is no proxy's fault.
    {
        ScopedVariable proxy("http_proxy", dead.c_str());
        ScopedVariable exempt("no_proxy", "127.0.0.1");
        auto r = get("/x");
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(readAll(*r->body), "through no proxy");
        auto gone = client->get(ctx, HttpRequest{dead + "/x", {}, {}});
        ASSERT_FALSE(gone);
        EXPECT_EQ(gone.error().text().find("proxy"), std::string::npos) << gone.error().text();
    }
}
#endif

// A connection that closes before the announced length is a failed read, not the end of
// the body, with the raw body and with a gzip content coding alike.
TEST_F(HttpClientTest, BodyCutShortOfItsLengthFails) {
    server.route("/cut", truncated("0123456789", 4));
    const std::string zipped = gzipBytes(std::string(5000, 'z'));
    server.route("/cut-gz", [zipped](const TestRequest&, TestConn& conn) {
        conn.send("HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " + std::to_string(zipped.size()) +
                  "\r\n\r\n" + zipped.substr(0, zipped.size() - 6));
        conn.close();
    });
    for (const char* path : {"/cut", "/cut-gz"}) {
        SCOPED_TRACE(path);
        auto r = get(path);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(r->status, 200);
        std::optional<Error> error;
        readAll(*r->body, &error);
        ASSERT_TRUE(error);
        EXPECT_NE(error->text().find(server.url(path)), std::string::npos) << error->text();
    }
}

// A head past what the client accepts fails by that name, whether one line or many make it;
// a large head within the limit is fine.
TEST_F(HttpClientTest, ResponseHeadTooLargeIsNamed) {
    auto headWith = [](std::string lines) {
        return [lines](const TestRequest&, TestConn& conn) {
            conn.send("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n" + lines + "\r\nok");
        };
    };
    std::string manyLines;
    for (int i = 0; i < 3000; ++i) manyLines += "X-Filler-" + std::to_string(i) + ": " + std::string(40, 'f') + "\r\n";
    server.route("/one-line", headWith("X-Big: " + std::string(150 * 1024, 'b') + "\r\n"));
    server.route("/many-lines", headWith(manyLines));
    server.route("/within", headWith("X-Big: " + std::string(20 * 1024, 'w') + "\r\n"));

    std::vector<std::string> tooLarge = {"/many-lines"};
#ifndef _WIN32
    // Under Wine, WinHTTP takes in a single over-long line without complaint (seen with Wine
    // 8), so the client has nothing to refuse there; Windows refuses it by the same limit.
    tooLarge.push_back("/one-line");
#endif
    for (const std::string& path : tooLarge) {
        SCOPED_TRACE(path);
        auto r = get(path);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().text(), "Get \"" + server.url(path) + "\": response head too large");
    }
    auto fine = get("/within");
    ASSERT_TRUE(fine) << fine.error().text();
    EXPECT_EQ(readAll(*fine->body), "ok");
}

TEST_F(HttpClientTest, DeadlineBoundsHeadAndBody) {
    server.route("/silent", stallAfter(""));
    server.route("/slow-body", stallAfter("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npartial"));

    auto head = get("/silent", ctx.withTimeout(300ms));
    ASSERT_FALSE(head);
    EXPECT_TRUE(head.error().is(errDeadlineExceeded())) << head.error().text();

    auto r = get("/slow-body", ctx.withTimeout(500ms));
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->status, 200);
    std::optional<Error> error;
    EXPECT_EQ(readAll(*r->body, &error), "partial");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is(errDeadlineExceeded())) << error->text();
}

TEST_F(HttpClientTest, CancellationEndsATransferInFlight) {
    server.route("/slow", trickle(std::string(100000, 's'), 10, 20ms));
    Context cancellable = ctx.withCancel();
    auto r = get("/slow", cancellable);
    ASSERT_TRUE(r) << r.error().text();
    char buf[64];
    ASSERT_TRUE(r->body->read(buf));
    cancellable.cancel();
    std::optional<Error> error;
    readAll(*r->body, &error);
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->is(errCanceled())) << error->text();
}

TEST_F(HttpClientTest, IdleLimitEndsASilentTransfer) {
    server.route("/stall", stallAfter("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab"));
    server.route("/trickle", trickle(std::string(40, 't'), 10, 300ms));
    HttpRequest stalled{server.url("/stall"), {}, std::chrono::seconds(1)};
    auto r = client->get(ctx, stalled);
    ASSERT_TRUE(r) << r.error().text();
    std::optional<Error> error;
    EXPECT_EQ(readAll(*r->body, &error), "ab");
    EXPECT_TRUE(error);

    // A slow transfer that keeps delivering is never cut off.
    auto slow = client->get(ctx, HttpRequest{server.url("/trickle"), {}, std::chrono::seconds(1)});
    ASSERT_TRUE(slow) << slow.error().text();
    std::optional<Error> none;
    EXPECT_EQ(readAll(*slow->body, &none), std::string(40, 't'));
    EXPECT_FALSE(none);
}

TEST_F(HttpClientTest, ReusesConnectionsAndAllowsConcurrentRequests) {
    server.route("/n", respondWith(200, "n"));
    for (int i = 0; i < 3; ++i) {
        auto r = get("/n");
        ASSERT_TRUE(r);
        EXPECT_EQ(readAll(*r->body), "n");
    }
    EXPECT_EQ(server.connectionsAccepted(), 1u);

    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 5; ++i) {
                auto r = get("/n");
                if (r && r->status == 200 && readAll(*r->body) == "n") ++ok;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 20);
}

}  // namespace
}  // namespace runegate
