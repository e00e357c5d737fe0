#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for network tests. Each path is answered by a
// handler that writes whatever bytes the test wants, well-formed or not, so tests can make
// it stall, trickle, truncate, redirect or gzip on command. One thread per connection;
// requests on a connection are read one after another (keep-alive).
//
// Handlers run on the server's threads. One that waits must wait with
// TestConn::waitUntilStopped, so that destroying the server never hangs.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace runegate::testing {

class Socket;
class StopSignal;

using TestHeaders = std::vector<std::pair<std::string, std::string>>;

struct TestRequest {
    std::string method;
    std::string target;  // path and query, as sent
    std::string path;    // target without the query
    TestHeaders headers;  // names as sent

    // The first header of that name, compared without case; "" when absent.
    std::string header(std::string_view name) const;
};

// One accepted connection, as a handler sees it.
class TestConn {
public:
    TestConn(Socket& socket, const StopSignal& stop) : socket_(socket), stop_(stop) {}
    TestConn(const TestConn&) = delete;
    TestConn& operator=(const TestConn&) = delete;

    // Raw bytes; false once the peer is gone, the connection is closed or the server stops.
    bool send(std::string_view bytes);
    // Status line, Content-Length (unless given in headers), headers, then body. Adds
    // "Connection: keep-alive", or "Connection: close" and closes afterwards when the client
    // asked for that; a Connection header from the handler wins.
    void respond(int status, std::string_view body, TestHeaders headers = {});
    // Closes the connection now, even mid-response.
    void close();
    // Blocks until the server stops (true) or max passes (false).
    bool waitUntilStopped(std::chrono::milliseconds max);

private:
    friend class TestServer;
    Socket& socket_;
    const StopSignal& stop_;
    bool closed_ = false;
    bool clientWantsClose_ = false;
};

using TestHandler = std::function<void(const TestRequest&, TestConn&)>;

class TestServer {
public:
    // Listens on 127.0.0.1 on a port the system picks; throws std::runtime_error on failure.
    TestServer();
    // Wakes waiting handlers, shuts every connection and joins every thread.
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    // Exact match on the path, query ignored; a later route for the same path replaces it.
    void route(std::string path, TestHandler handler);
    // Answers paths without a route; by default 404.
    void fallback(TestHandler handler);

    // "http://127.0.0.1:<port>" followed by path.
    std::string url(std::string_view path = "/") const;
    int port() const;
    // Every request received so far, in the order they arrived.
    std::vector<TestRequest> requests() const;
    std::size_t connectionsAccepted() const;
    // Waits until at least count connections have been accepted, or max passes; true if they
    // have. A client can see its connection made before the accept loop has counted it.
    bool waitForConnections(std::size_t count, std::chrono::milliseconds max) const;

private:
    struct Impl;
    struct Connection;
    void acceptLoop();
    void serve(Connection& connection);
    void dispatch(const TestRequest& request, TestConn& conn);

    std::unique_ptr<Impl> impl_;
};

// Canned handlers.
TestHandler respondWith(int status, std::string body, TestHeaders headers = {});
TestHandler redirectTo(std::string location, int status = 302);
// Sends these raw bytes, then nothing more until the server stops.
TestHandler stallAfter(std::string headAndPrefix);
// 200 with Content-Length, the body in chunks of that size with a gap between them.
TestHandler trickle(std::string body, std::size_t chunk, std::chrono::milliseconds gap);
// 200 with the Content-Length of the whole body, but only its first sendBytes, then closes.
TestHandler truncated(std::string body, std::size_t sendBytes);
// 200 with Content-Encoding: gzip and the body compressed.
TestHandler gzipEncoded(std::string body);
// The one range "bytes=a-b" or "bytes=a-" that request asks of size bytes, as [first, last]
// within them; none when it asks for none, several, or one outside them.
std::optional<std::pair<std::size_t, std::size_t>> requestedRange(const TestRequest& request, std::size_t size);
// Answers a request for one range of body with 206 and its Content-Range, anything else with
// 200 and the whole body.
TestHandler servingRanges(std::string body);
// GET of a path serves the file under dir (percent-decoded, never above dir), else 404; a
// request for one range of it gets that part (206).
TestHandler serveFolder(std::string dir);
// The first n requests get failure, later ones success.
TestHandler failTimes(int n, TestHandler failure, TestHandler success);

}  // namespace runegate::testing
