// The scripted test server, driven by a raw socket client so that what it sends is checked
// byte for byte, independently of the HTTP clients it is meant to test.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#define ZLIB_CONST
#include <zlib.h>

#include "support/gzip.h"
#include "support/socket.h"
#include "support/temp_dir.h"
#include "support/test_server.h"

namespace {

using namespace runegate::testing;
using namespace std::chrono_literals;

// How long the client waits for any byte before it fails the test, so that a broken server
// shows up as a failure rather than a hung run. Never reached when the server works.
constexpr auto kPatience = 10s;

// A response as it came off the wire: the body is not decoded, so a gzip body stays compressed
// here.
struct Reply {
    int status = 0;
    TestHeaders headers;
    std::string body;

    std::string header(std::string_view name) const {
        TestRequest lookup;  // reuse its case-insensitive search
        lookup.headers = headers;
        return lookup.header(name);
    }
};

// A client on one connection. Received bytes gather in buffer_ until a read method takes them out,
// so bytes that arrive early, such as a second pipelined response, wait there for the next call.
class RawClient {
public:
    explicit RawClient(int port) : socket_(Socket::connectLoopback(port)) {}

    // A socket may take part of the bytes, so the loop drops what was sent and waits again. A
    // failed ASSERT returns from this method alone; the calling test runs on and is marked as
    // failed.
    void send(std::string_view bytes) {
        while (!bytes.empty()) {
            ASSERT_TRUE(socket_.waitWritable(kPatience)) << "server stopped reading";
            std::size_t sent = 0;
            ASSERT_NE(socket_.sendSome(bytes, sent), Socket::Io::Closed);
            bytes.remove_prefix(sent);
        }
    }

    // Reads until marker has arrived; false if the server closed or went quiet first.
    bool readUntil(std::string_view marker) {
        // The whole buffer is searched again after each receive, so a marker split between two
        // receives is still found. The marker stays in the buffer.
        while (buffer_.find(marker) == std::string::npos)
            if (!more()) return false;
        return true;
    }

    // One response framed by its Content-Length.
    std::optional<Reply> readReply() {
        // The response must carry a Content-Length: a missing header reads as an empty string, on
        // which stoul throws.
        if (!readUntil("\r\n\r\n")) return std::nullopt;
        std::size_t headEnd = buffer_.find("\r\n\r\n");
        // head points into buffer_, so parsing with it is finished before more() can append to the
        // buffer and move its bytes.
        std::string_view head(buffer_.data(), headEnd);
        Reply reply;
        if (!head.starts_with("HTTP/1.1 ")) return std::nullopt;
        // "HTTP/1.1 " is 9 characters long, so the three status digits start at offset 9.
        reply.status = std::stoi(std::string(head.substr(9, 3)));
        // at stands on the line break in front of a header line, and the line starts two
        // characters later. With "HTTP/1.1 200 OK\r\nA: b", at is 15, the line starts at 17, and
        // as no further break is found it runs to the end of head, which also ends the loop.
        for (std::size_t at = head.find("\r\n"); at != std::string_view::npos;) {
            std::size_t next = head.find("\r\n", at + 2);
            std::string_view line = head.substr(at + 2, next == std::string_view::npos ? next : next - at - 2);
            std::size_t colon = line.find(": ");
            reply.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
            at = next;
        }
        std::size_t length = std::stoul(reply.header("Content-Length"));
        // The 4 is the blank line's "\r\n\r\n" between head and body. The body may arrive over
        // several receives.
        while (buffer_.size() < headEnd + 4 + length)
            if (!more()) return std::nullopt;
        reply.body = buffer_.substr(headEnd + 4, length);
        // Just this response is removed; whatever follows it is the start of the next one.
        buffer_.erase(0, headEnd + 4 + length);
        return reply;
    }

    // Everything still to come, once the server has closed; nothing if it never closes.
    std::optional<std::string> readUntilClosed() {
        // more() returns false both when the server closed and when it went quiet, and closed_
        // tells the two apart. An empty string therefore means a close with nothing left over,
        // while no value means a timeout.
        while (more()) {
        }
        if (!closed_) return std::nullopt;
        return std::exchange(buffer_, {});
    }

private:
    // Returns true as soon as new bytes are in buffer_. WouldBlock after a successful wait just
    // waits again. Silence for kPatience is recorded as a test failure here, so callers need only
    // pass the false on.
    bool more() {
        while (!closed_) {
            if (!socket_.waitReadable(kPatience)) {
                ADD_FAILURE() << "the server sent nothing for " << kPatience.count() << " s";
                return false;
            }
            char chunk[16 * 1024];
            std::size_t got = 0;
            switch (socket_.receive(chunk, got)) {
                case Socket::Io::Done: buffer_.append(chunk, got); return true;
                case Socket::Io::WouldBlock: break;
                // This break leaves the switch; the loop then ends because closed_ is set. It is
                // not reset, so later calls return false without touching the socket.
                case Socket::Io::Closed: closed_ = true; break;
            }
        }
        return false;
    }

    Socket socket_;
    std::string buffer_;
    bool closed_ = false;
};

// Lines in extraHeaders must bring their own "\r\n", since the one added at the end is the blank
// line that closes the head.
std::string get(std::string_view target, std::string_view extraHeaders = "") {
    return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + std::string(extraHeaders) + "\r\n";
}

// Bytes that compress, with enough variety that a wrong window or length would show.
std::string sampleBytes(std::size_t size) {
    std::string out;
    // The numbers run 0, 919, 838, 757 and so on, and repeat after 1000 lines because 7919 and
    // 1000 share no factor. The last line is cut to reach the exact size.
    for (std::size_t i = 0; out.size() < size; ++i) out += "line " + std::to_string(i * 7919 % 1000) + "\n";
    out.resize(size);
    return out;
}

TEST(TestServer, RouteAnswersAndRecordsTheRequest) {
    TestServer server;
    server.route("/hello", respondWith(200, "hi there", {{"X-Served-By", "route"}}));
    RawClient client(server.port());
    // The spaces around Abc are deliberate: the recorded value must come back without them, while
    // the name keeps its case.
    client.send(get("/hello?v=2", "X-Custom:  Abc \r\n"));

    auto reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->body, "hi there");
    EXPECT_EQ(reply->header("x-served-by"), "route");
    EXPECT_EQ(reply->header("Connection"), "keep-alive");

    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/hello?v=2");
    EXPECT_EQ(requests[0].path, "/hello");
    // Host and X-Custom, in the order they were sent.
    ASSERT_EQ(requests[0].headers.size(), 2u);
    EXPECT_EQ(requests[0].headers[1].first, "X-Custom");
    EXPECT_EQ(requests[0].header("x-custom"), "Abc");
    EXPECT_EQ(requests[0].header("X-Absent"), "");
    EXPECT_EQ(server.url("/a?b"), "http://127.0.0.1:" + std::to_string(server.port()) + "/a?b");
}

TEST(TestServer, PathWithoutExactRouteIs404) {
    TestServer server;
    server.route("/hello", respondWith(200, "hi"));
    RawClient client(server.port());
    // The trailing slash makes this another path, so the route must not match by prefix.
    client.send(get("/hello/"));
    auto reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 404);
}

TEST(TestServer, KeepAliveAnswersPipelinedRequestsInTurn) {
    // The first request's 5-byte body is "GET /", which looks like the start of a request. A
    // server that failed to skip exactly 5 bytes would misread the second one.
    TestServer server;
    server.route("/a", respondWith(200, "first"));
    server.route("/b", respondWith(200, "second"));
    RawClient client(server.port());
    // Both at once: the first carries a body to skip, the second asks to close afterwards.
    client.send("GET /a HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nGET /GET /b HTTP/1.1\r\nHost: x\r\n"
                "Connection: close\r\n\r\n");

    auto first = client.readReply();
    auto second = client.readReply();
    ASSERT_TRUE(first);
    ASSERT_TRUE(second);
    EXPECT_EQ(first->body, "first");
    EXPECT_EQ(second->body, "second");
    EXPECT_EQ(second->header("Connection"), "close");
    EXPECT_EQ(client.readUntilClosed(), "");
    // One connection shows that the second answer came over the same socket as the first.
    EXPECT_EQ(server.connectionsAccepted(), 1u);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/a");
    EXPECT_EQ(requests[1].path, "/b");
}

TEST(TestServer, TruncatedClosesPartWayThroughTheBody) {
    TestServer server;
    server.route("/file", truncated("0123456789", 4));
    RawClient client(server.port());
    client.send(get("/file"));
    // readReply would wait for all 10 promised bytes and give nothing, so the raw bytes are read
    // up to the close instead.
    auto all = client.readUntilClosed();
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->starts_with("HTTP/1.1 200 OK\r\n")) << *all;
    EXPECT_NE(all->find("Content-Length: 10\r\n"), std::string::npos) << *all;
    EXPECT_TRUE(all->ends_with("\r\n\r\n0123")) << *all;
}

TEST(TestServer, StoppingEndsAStalledHandler) {
    // Declared outside the block so that the client outlives the server and can read what was sent
    // before the shutdown.
    std::optional<RawClient> client;
    {
        TestServer server;
        server.route("/stall", stallAfter("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc"));
        client.emplace(server.port());
        client->send(get("/stall"));
        // Seeing "abc" proves that the handler has started; without this wait the server might be
        // destroyed before the stall began.
        ASSERT_TRUE(client->readUntil("abc"));
        // The handler is now mid-stall; destroying the server must still return.
    }
    auto rest = client->readUntilClosed();
    ASSERT_TRUE(rest);
    EXPECT_TRUE(rest->ends_with("\r\n\r\nabc")) << "nothing more was to be sent";
}

TEST(TestServer, ServeFolderServesFilesAndNothingAboveTheFolder) {
    TempDir tmp;
    const std::string root = tmp.file("root");
    const std::string big = sampleBytes(200 * 1024);  // several 64 KiB chunks
    writeFile(tmp.file("root/a b.txt"), "spaced");
    writeFile(tmp.file("root/sub/big.bin"), big);
    // The file really exists beside the root, so a 404 for it means that the path was refused, not
    // that nothing was there.
    writeFile(tmp.file("secret.txt"), "secret");

    TestServer server;
    server.fallback(serveFolder(root));
    struct Case {
        const char* target;
        int status;
        std::string body;
    };
    // The rows also cover an escaped space, a query that must be ignored, a folder, ".." and "/"
    // hidden behind percent escapes, and an escape cut short.
    const Case cases[] = {
        {"/a%20b.txt", 200, "spaced"},
        {"/sub/big.bin?v=1", 200, big},
        {"/missing.txt", 404, "not found\n"},
        {"/sub", 404, "not found\n"},
        {"/../secret.txt", 404, "not found\n"},
        {"/sub/%2e%2e/%2E%2E/secret.txt", 404, "not found\n"},
        {"/sub/..%2f..%2fsecret.txt", 404, "not found\n"},
        {"/a%2", 404, "not found\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        RawClient client(server.port());
        client.send(get(c.target));
        auto reply = client.readReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, c.status);
        // Compared as a bool: a 200 KiB mismatch printed in full would bury the report.
        EXPECT_TRUE(reply->body == c.body) << "body of " << reply->body.size() << " bytes differs";
    }
}

std::optional<std::string> gunzip(std::string_view gz) {
    z_stream zs{};
    // 15 is the largest window, and adding 16 makes zlib expect a gzip header and trailer instead
    // of its own.
    if (inflateInit2(&zs, 15 + 16) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<const Bytef*>(gz.data());
    zs.avail_in = static_cast<uInt>(gz.size());
    std::string out;
    int rc = Z_OK;
    // Input that is cut short also ends the loop: once inflate can make no progress it returns
    // Z_BUF_ERROR, which is neither Z_OK nor Z_STREAM_END.
    while (rc == Z_OK) {
        char buffer[16 * 1024];
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof buffer;
        rc = inflate(&zs, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - zs.avail_out);
    }
    bool whole = rc == Z_STREAM_END && zs.avail_in == 0;  // one member, nothing after it
    inflateEnd(&zs);
    if (!whole) return std::nullopt;
    return out;
}

TEST(TestServer, GzipBytesInflateBackToTheInput) {
    for (const std::string& input : {std::string(), std::string("x"), sampleBytes(300 * 1024)}) {
        SCOPED_TRACE(input.size());
        std::string gz = gzipBytes(input);
        // A gzip member has a 10-byte header and an 8-byte trailer, so even empty input gives at
        // least 18 bytes.
        ASSERT_GE(gz.size(), 18u);
        EXPECT_EQ(gz.substr(0, 2), "\x1f\x8b");
        EXPECT_TRUE(gunzip(gz) == input);
    }
}

TEST(TestServer, GzipEncodedSendsTheCompressedBody) {
    const std::string body = sampleBytes(100 * 1024);
    TestServer server;
    server.route("/list.txt", gzipEncoded(body));
    RawClient client(server.port());
    client.send(get("/list.txt"));
    auto reply = client.readReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200);
    EXPECT_EQ(reply->header("Content-Encoding"), "gzip");
    // Being smaller than the input shows that the body was really compressed, and not just
    // labelled so.
    EXPECT_LT(reply->body.size(), body.size());
    EXPECT_TRUE(gunzip(reply->body) == body);
}

}  // namespace
