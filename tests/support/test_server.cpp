/*
 * Runs a small HTTP/1.1 server on the loopback address, with one thread accepting connections and
 * a further thread serving each of them. A serving thread reads requests one after another,
 * records them and dispatches each by path to a handler, which answers through TestConn; the
 * factory functions near the end build such handlers. Socket loops wait in short steps and look at
 * the shared StopSignal in between, so the destructor can raise it and then join the threads.
 * Routes, recorded requests and the connection list share one mutex, which is not held while a
 * handler runs.
 */
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "support/gzip.h"
#include "support/socket.h"

namespace runegate::testing {

namespace fs = std::filesystem;

namespace {

// How long any socket wait lasts before the stop flag is looked at again. It bounds how long
// stopping can take; it never delays an answer.
constexpr std::chrono::milliseconds kPollStep{50};
// Request heads beyond this are refused, so a broken client cannot grow memory without end.
constexpr std::size_t kMaxHead = 64 * 1024;
constexpr std::size_t kFileChunk = 64 * 1024;

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return lower(x) == lower(y); });
}

// Whether a Connection header value holds the "close" token.
bool saysClose(std::string_view value) {
    std::string folded(value);
    std::ranges::transform(folded, folded.begin(), lower);
    return folded.find("close") != std::string::npos;
}

// The result points into the same storage as s, so it must not outlive it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

const char* reasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Status";
    }
}

// The head of a response whose body the caller then sends in pieces.
std::string headOf(int status, std::size_t contentLength) {
    return "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) +
           "\r\nContent-Length: " + std::to_string(contentLength) + "\r\n\r\n";
}

// The head of an answer to a range request: 206 with the part [first, last] of size bytes.
std::string partialHeadOf(std::size_t first, std::size_t last, std::size_t size) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(first) + "-" +
           std::to_string(last) + "/" + std::to_string(size) + "\r\nContent-Length: " +
           std::to_string(last - first + 1) + "\r\n\r\n";
}

// Accepts plain decimal digits and nothing else: "12" gives 12, while "", "12x", "-1" and a number
// too large for size_t give nothing. Comparing end with the end of the text is what rejects
// trailing characters, since from_chars stops quietly at the first one it can't use.
std::optional<std::size_t> parseSize(std::string_view text) {
    std::size_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

// A request head without its blank line:
//   GET /patch/list.txt?v=2 HTTP/1.1\r\n
//   Host: 127.0.0.1:40123\r\n
//   Accept-Encoding: gzip
std::optional<TestRequest> parseHead(std::string_view head) {
    // Cuts the next line off the front of head. The last line has no "\r\n" after it, so the
    // search gives npos, the line takes all that is left, and head becomes empty, which ends the
    // header loop below.
    auto nextLine = [&head] {
        std::size_t end = head.find("\r\n");
        std::string_view line = head.substr(0, end);
        head = end == std::string_view::npos ? std::string_view() : head.substr(end + 2);
        return line;
    };
    std::string_view line = nextLine();
    std::size_t sp1 = line.find(' ');
    // For "GET /a HTTP/1.1" sp1 is 3 and sp2 is 6. The checks that follow refuse a missing second
    // space, an empty method (sp1 of 0) and an empty target (two spaces in a row).
    std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos || sp1 == 0 || sp2 == sp1 + 1 ||
        !line.substr(sp2 + 1).starts_with("HTTP/"))
        return std::nullopt;

    TestRequest request;
    request.method = line.substr(0, sp1);
    request.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    // Routes are looked up by path, so the query is dropped here and stays readable in target:
    // "/patch/list.txt?v=2" gives "/patch/list.txt". Without a '?' the search gives npos and the
    // whole target is taken.
    request.path = request.target.substr(0, request.target.find('?'));
    while (!head.empty()) {
        line = nextLine();
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) return std::nullopt;
        request.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
    }
    return request;
}

std::optional<std::string> percentDecode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        unsigned value = 0;
        // Two characters must follow the '%'. In "%4" i is 0 and the size 2, so this refuses it;
        // "%41" has size 3 and passes.
        if (i + 2 >= text.size()) return std::nullopt;
        auto [end, ec] = std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16);
        // from_chars also succeeds after a single digit, as in "%4g", so the end position has to
        // show that both were used.
        if (ec != std::errc() || end != text.data() + i + 3) return std::nullopt;
        out += static_cast<char>(value);
        i += 2;
    }
    return out;
}

fs::path pathFromUtf8(std::string_view utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// The file a request path names under root, or nothing when the path is malformed or would
// reach outside root (".." segments, drive letters, backslashes, NULs).
std::optional<fs::path> fileUnder(const std::string& root, std::string_view requestPath) {
    // Decoding comes before the checks below, so that an escaped "%2e%2e" is seen as the ".."
    // segment it stands for.
    auto decoded = percentDecode(requestPath);
    if (!decoded || !decoded->starts_with('/')) return std::nullopt;
    // The explicit length of 3 keeps the NUL in the set; a view made from the bare literal would
    // end before it.
    if (decoded->find_first_of(std::string_view("\\:\0", 3)) != std::string::npos) return std::nullopt;
    std::string_view rest(*decoded);
    while (!rest.empty()) {
        // On each pass rest begins with a '/', which is dropped before the segment is measured.
        // "/a/../b" yields "a" and then "..", where it is refused.
        rest.remove_prefix(1);
        std::string_view segment = rest.substr(0, rest.find('/'));
        if (segment == "..") return std::nullopt;
        rest.remove_prefix(segment.size());
    }
    return pathFromUtf8(root) / pathFromUtf8(std::string_view(*decoded).substr(1));
}

}  // namespace

// Raised once when the server stops; handlers and socket loops look at it or wait on it.
class StopSignal {
public:
    void raise() {
        {
            // The flag changes under the mutex so that a thread in waitFor can't test it, find it
            // false and then miss the notification before it falls asleep.
            std::lock_guard lock(mutex_);
            raised_ = true;
        }
        changed_.notify_all();
    }
    bool raised() const {
        std::lock_guard lock(mutex_);
        return raised_;
    }
    // Returns true as soon as the signal is raised, at once if it already was, and false when max
    // passes first. The predicate also absorbs spurious wake-ups.
    bool waitFor(std::chrono::milliseconds max) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, max, [this] { return raised_; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool raised_ = false;
};

namespace {

// Appends whatever arrives next; false once the peer is gone or the server stops.
bool receiveMore(Socket& socket, const StopSignal& stop, std::string& buffer) {
    char chunk[16 * 1024];
    // Waits in steps of kPollStep, so a silent client holds the thread for about one step after
    // the stop is raised. Bytes are added behind what buffer already holds, which lets the caller
    // collect a head that arrives in several pieces.
    while (!stop.raised()) {
        if (!socket.waitReadable(kPollStep)) continue;
        std::size_t got = 0;
        switch (socket.receive(chunk, got)) {
            case Socket::Io::Done: buffer.append(chunk, got); return true;
            case Socket::Io::WouldBlock: continue;
            case Socket::Io::Closed: return false;
        }
    }
    return false;
}

// Reads the next request head from the connection and discards any body after it. Returns
// nothing when the connection ends first, or when the request cannot be served, in which
// case it has been answered with an error and the connection closed.
std::optional<TestRequest> readRequest(Socket& socket, const StopSignal& stop, TestConn& conn,
                                       std::string& buffer) {
    // With this header respond shuts the connection after the error. The callers' loop ends there
    // too, because it is not known where a next request would begin.
    const TestHeaders closing{{"Connection", "close"}};
    std::size_t end;
    while ((end = buffer.find("\r\n\r\n")) == std::string::npos) {
        if (buffer.size() > kMaxHead) break;
        if (!receiveMore(socket, stop, buffer)) return std::nullopt;
    }
    // Reached with npos when the buffer outgrew the limit without a blank line. The second test
    // catches a complete head that is too long: with 60000 bytes buffered, one more read can bring
    // the blank line at 70000, and 70004 is above 65536.
    if (end == std::string::npos || end + 4 > kMaxHead) {
        conn.respond(431, "request head too large\n", closing);
        return std::nullopt;
    }
    auto request = parseHead(std::string_view(buffer).substr(0, end));
    // The parsed view points into buffer, so the head is erased after parsing. What remains is the
    // start of the body or of the next request.
    buffer.erase(0, end + 4);
    if (!request) {
        conn.respond(400, "malformed request\n", closing);
        return std::nullopt;
    }
    // Only Content-Length bodies can be skipped without decoding them.
    if (!request->header("Transfer-Encoding").empty()) {
        conn.respond(501, "request bodies must have a Content-Length\n", closing);
        return std::nullopt;
    }
    // An absent header reads as empty and means there is no body to skip.
    if (std::string length = request->header("Content-Length"); !length.empty()) {
        auto remaining = parseSize(length);
        if (!remaining) {
            conn.respond(400, "bad Content-Length\n", closing);
            return std::nullopt;
        }
        while (*remaining > 0) {
            // Buffered bytes are used up before more are received. With a length of 10 and 4 bytes
            // buffered, 6 remain; if 9 then arrive, 6 are erased and the last 3 stay as the start
            // of the next request.
            if (buffer.empty() && !receiveMore(socket, stop, buffer)) return std::nullopt;
            std::size_t skip = std::min(*remaining, buffer.size());
            buffer.erase(0, skip);
            *remaining -= skip;
        }
    }
    return request;
}

}  // namespace

std::string TestRequest::header(std::string_view name) const {
    // The first header with a matching name wins. A missing header and one with an empty value
    // both give an empty string.
    for (const auto& [key, value] : headers)
        if (equalsNoCase(key, name)) return value;
    return "";
}

bool TestConn::send(std::string_view bytes) {
    for (;;) {
        // Checked before the test for empty, so true means that all bytes were handed to the
        // socket and the connection was still open with no stop raised. A partial send shortens
        // bytes and goes round again; WouldBlock goes back to waiting.
        if (closed_ || stop_.raised()) return false;
        if (bytes.empty()) return true;
        if (!socket_.waitWritable(kPollStep)) continue;
        std::size_t sent = 0;
        switch (socket_.sendSome(bytes, sent)) {
            case Socket::Io::Done: bytes.remove_prefix(sent); break;
            case Socket::Io::WouldBlock: break;
            case Socket::Io::Closed: close(); return false;
        }
    }
}

void TestConn::respond(int status, std::string_view body, TestHeaders headers) {
    bool hasLength = false;
    bool hasConnection = false;
    // The client's wish is the default, and a Connection header given by the handler overrides it
    // in either direction.
    bool closeAfter = clientWantsClose_;
    for (const auto& [name, value] : headers) {
        if (equalsNoCase(name, "Content-Length")) hasLength = true;
        if (equalsNoCase(name, "Connection")) {
            hasConnection = true;
            closeAfter = saysClose(value);
        }
    }
    // A Content-Length given by the handler is kept as it is, even if it differs from the body's
    // size, so a test can announce a length of its own.
    if (!hasLength) headers.insert(headers.begin(), {"Content-Length", std::to_string(body.size())});
    if (!hasConnection) headers.emplace_back("Connection", closeAfter ? "close" : "keep-alive");

    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + reasonPhrase(status) + "\r\n";
    for (const auto& [name, value] : headers) head += name + ": " + value + "\r\n";
    head += "\r\n";
    // One send for head and body, so a client never sees a head whose body is late.
    head += body;
    send(head);
    if (closeAfter) close();
}

void TestConn::close() {
    // Closing twice is harmless, which callers rely on: respond or a handler may have closed the
    // connection before serve does. This ends the traffic but leaves the handle to the Connection
    // that owns the socket.
    if (closed_) return;
    closed_ = true;
    socket_.shutdownBoth();
}

bool TestConn::waitUntilStopped(std::chrono::milliseconds max) { return stop_.waitFor(max); }

// Held through unique_ptr, so its address stays the same while the vector that lists it grows or
// is rearranged; the serving thread keeps a reference to it. finished tells the accept loop that
// the thread can be joined without a long wait.
struct TestServer::Connection {
    Socket socket;
    std::thread thread;
    std::atomic<bool> finished{false};
};

struct TestServer::Impl {
    Socket listener;
    int port = 0;
    StopSignal stop;
    // Atomic so that connectionsAccepted can read it without a lock. It counts accepted
    // connections and does not fall when they end.
    std::atomic<std::size_t> accepted{0};
    mutable std::mutex acceptedMutex;  // with acceptedChanged, lets a test wait for the count
    mutable std::condition_variable acceptedChanged;

    mutable std::mutex mutex;  // guards the members below
    std::map<std::string, TestHandler, std::less<>> routes;
    TestHandler fallback = respondWith(404, "not found\n");
    std::vector<TestRequest> requests;
    std::vector<std::unique_ptr<Connection>> connections;

    std::thread acceptThread;
};

TestServer::TestServer() : impl_(std::make_unique<Impl>()) {
    impl_->listener = Socket::listenLoopback();
    impl_->port = impl_->listener.localPort();
    // Started last, because the thread uses the listener at once and port is read without a lock
    // from here on.
    impl_->acceptThread = std::thread([this] { acceptLoop(); });
}

TestServer::~TestServer() {
    // The stop must be raised before the wake-up connection and the joins, since it is what makes
    // the loops in the other threads end.
    impl_->stop.raise();
    // A connection of our own wakes the accept loop at once instead of after its poll step.
    try {
        Socket::connectLoopback(impl_->port);
    } catch (const std::runtime_error&) {
        // Then the poll step ends the wait a little later.
    }
    impl_->acceptThread.join();
    // The accept thread is gone, so nothing adds or removes connections any more.
    std::vector<std::unique_ptr<Connection>> connections;
    {
        // The list is taken out under the lock and joined without it. A serving thread may still
        // need this mutex to record a request or find its handler, so joining while holding it
        // could deadlock.
        std::lock_guard lock(impl_->mutex);
        connections.swap(impl_->connections);
    }
    // Shutting down wakes a blocked socket call at once where the platform allows it; the
    // threads would otherwise notice the stop within one poll step.
    for (auto& c : connections) c->socket.shutdownBoth();
    for (auto& c : connections) c->thread.join();
}

void TestServer::acceptLoop() {
    Impl& s = *impl_;
    while (!s.stop.raised()) {
        // Join the threads of connections that have ended, so a long test does not pile them up.
        std::vector<std::unique_ptr<Connection>> ended;
        {
            std::lock_guard lock(s.mutex);
            // Moves the running connections to the front and the finished ones behind first, from
            // where they go to ended. They are joined after the lock is released.
            auto first = std::stable_partition(s.connections.begin(), s.connections.end(),
                                               [](const auto& c) { return !c->finished; });
            std::move(first, s.connections.end(), std::back_inserter(ended));
            s.connections.erase(first, s.connections.end());
        }
        for (auto& c : ended) c->thread.join();

        // The second test leaves the connection that the destructor makes to wake this loop
        // unaccepted and uncounted.
        if (!s.listener.waitReadable(kPollStep) || s.stop.raised()) continue;
        Socket socket = s.listener.accept();
        if (!socket.valid()) continue;
        {
            // The count is atomic, yet it is raised under the mutex: otherwise a waiter could test
            // the old count and miss the notification just before going to sleep.
            std::lock_guard lock(s.acceptedMutex);
            ++s.accepted;
        }
        s.acceptedChanged.notify_all();
        auto connection = std::make_unique<Connection>();
        connection->socket = std::move(socket);
        // Taken before the pointer is moved into the list; the object itself does not move, so the
        // reference stays good for the thread.
        Connection& c = *connection;
        std::lock_guard lock(s.mutex);
        s.connections.push_back(std::move(connection));
        c.thread = std::thread([this, &c] { serve(c); });
    }
}

void TestServer::serve(Connection& connection) {
    TestConn conn(connection.socket, impl_->stop);
    std::string buffer;  // bytes read past the current request (a pipelining client)
    while (!conn.closed_) {
        auto request = readRequest(connection.socket, impl_->stop, conn, buffer);
        if (!request) break;
        {
            std::lock_guard lock(impl_->mutex);
            // Recorded before the handler runs, so a client that has seen an answer will find its
            // request in requests().
            impl_->requests.push_back(*request);
        }
        // Must be set before dispatch, because respond reads it to choose its Connection header.
        conn.clientWantsClose_ = saysClose(request->header("Connection"));
        dispatch(*request, conn);
        // Needed for handlers that write through send and never look at the client's wish. After a
        // respond that has closed the connection it does nothing.
        if (conn.clientWantsClose_) conn.close();
    }
    conn.close();
    // Must stay the last statement: once it is set, the accept loop may join this thread and
    // destroy the connection.
    connection.finished = true;
}

void TestServer::dispatch(const TestRequest& request, TestConn& conn) {
    TestHandler handler;
    {
        // The handler is copied under the lock and called after it is released. A stalled handler
        // therefore blocks neither other connections nor calls to route, and replacing a route
        // does not disturb an answer in progress.
        std::lock_guard lock(impl_->mutex);
        auto it = impl_->routes.find(request.path);
        handler = it != impl_->routes.end() ? it->second : impl_->fallback;
    }
    try {
        handler(request, conn);
    } catch (const std::exception& e) {
        // A throwing handler is a broken test: fail it with the cause rather than end the process.
        ADD_FAILURE() << "test server handler for " << request.target << " threw: " << e.what();
        conn.close();
    }
}

void TestServer::route(std::string path, TestHandler handler) {
    // May be called while the server runs. A second handler for the same path replaces the first,
    // and requests already dispatched keep their copy.
    std::lock_guard lock(impl_->mutex);
    impl_->routes.insert_or_assign(std::move(path), std::move(handler));
}

void TestServer::fallback(TestHandler handler) {
    std::lock_guard lock(impl_->mutex);
    impl_->fallback = std::move(handler);
}

std::string TestServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(impl_->port) + std::string(path);
}

int TestServer::port() const { return impl_->port; }

std::vector<TestRequest> TestServer::requests() const {
    // Returns a copy, so the caller can go through it while further requests are being recorded.
    std::lock_guard lock(impl_->mutex);
    return impl_->requests;
}

std::size_t TestServer::connectionsAccepted() const { return impl_->accepted; }

bool TestServer::waitForConnections(std::size_t count, std::chrono::milliseconds max) const {
    std::unique_lock lock(impl_->acceptedMutex);
    // Returns at once when the count has already been reached, and false if max passes first.
    return impl_->acceptedChanged.wait_for(lock, max, [&] { return impl_->accepted >= count; });
}

std::optional<std::pair<std::size_t, std::size_t>> requestedRange(const TestRequest& request, std::size_t size) {
    const std::string value = request.header("Range");
    // For a size of 100, "bytes=10-" gives 10 to 99 and "bytes=90-200" is cut to 90 to 99. Several
    // ranges, the suffix form "bytes=-5" and a start of 100 or more give nothing, and the handlers
    // here then send the whole body with status 200.
    std::string_view range = value;
    if (!range.starts_with("bytes=") || range.find(',') != std::string_view::npos) return std::nullopt;
    range.remove_prefix(6);
    const auto dash = range.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto first = parseSize(range.substr(0, dash));
    // With a size of 0 this subtraction wraps round, but the test for size 0 below returns before
    // the value is used.
    auto last = range.substr(dash + 1).empty() ? std::optional(size - 1) : parseSize(range.substr(dash + 1));
    if (!first || !last || size == 0 || *first > *last || *first >= size) return std::nullopt;
    return std::pair(*first, std::min(*last, size - 1));
}

TestHandler servingRanges(std::string body) {
    return [body = std::move(body)](const TestRequest& request, TestConn& conn) {
        auto range = requestedRange(request, body.size());
        if (!range) return conn.respond(200, body);
        // Both ends of the range are inclusive, so 10 to 19 is 10 bytes.
        if (conn.send(partialHeadOf(range->first, range->second, body.size())))
            conn.send(std::string_view(body).substr(range->first, range->second - range->first + 1));
    };
}

TestHandler respondWith(int status, std::string body, TestHeaders headers) {
    return [=](const TestRequest&, TestConn& conn) { conn.respond(status, body, headers); };
}

TestHandler redirectTo(std::string location, int status) {
    return respondWith(status, "", {{"Location", std::move(location)}});
}

TestHandler stallAfter(std::string headAndPrefix) {
    return [bytes = std::move(headAndPrefix)](const TestRequest&, TestConn& conn) {
        conn.send(bytes);
        // Keeps the connection open and silent until the server stops. The hour is just the length
        // of one wait, since the loop starts another when it passes.
        while (!conn.waitUntilStopped(std::chrono::hours(1))) {
        }
        conn.close();
    };
}

TestHandler trickle(std::string body, std::size_t chunk, std::chrono::milliseconds gap) {
    // A chunk of 0 would keep the loop below from advancing.
    chunk = std::max<std::size_t>(chunk, 1);
    return [=](const TestRequest&, TestConn& conn) {
        if (!conn.send(headOf(200, body.size()))) return;
        for (std::size_t at = 0; at < body.size(); at += chunk) {
            // The gap falls between pieces, not before the first: 10 bytes in chunks of 4 go out
            // as 4, 4 and 2 with two gaps. Waiting on the stop signal instead of sleeping lets a
            // long gap end early.
            if (at > 0 && conn.waitUntilStopped(gap)) return;
            if (!conn.send(std::string_view(body).substr(at, chunk))) return;
        }
    };
}

TestHandler truncated(std::string body, std::size_t sendBytes) {
    return [=](const TestRequest&, TestConn& conn) {
        // The head announces the full size, so with a body of 100 and sendBytes of 40 the client
        // is still owed 60 bytes when the connection closes. A sendBytes beyond the body sends all
        // of it.
        if (conn.send(headOf(200, body.size()))) conn.send(std::string_view(body).substr(0, sendBytes));
        conn.close();
    };
}

TestHandler gzipEncoded(std::string body) {
    // Compressed once, when the handler is made. respond then sets Content-Length from the
    // compressed size.
    return respondWith(200, gzipBytes(body), {{"Content-Encoding", "gzip"}});
}

TestHandler serveFolder(std::string dir) {
    return [dir = std::move(dir)](const TestRequest& request, TestConn& conn) {
        if (request.method != "GET") {
            conn.respond(405, "only GET is served\n", {{"Allow", "GET"}});
            return;
        }
        auto file = fileUnder(dir, request.path);
        std::error_code ec;
        std::uintmax_t size = 0;
        std::ifstream in;
        // The error_code forms turn a file system failure into a stream that stays closed. A
        // refused path, a folder and a missing file thus all end in the same 404.
        if (file && fs::is_regular_file(*file, ec)) {
            size = fs::file_size(*file, ec);
            if (!ec) in.open(*file, std::ios::binary);
        }
        if (!in.is_open()) {
            conn.respond(404, "not found\n");
            return;
        }
        auto range = requestedRange(request, static_cast<std::size_t>(size));
        if (range) {
            in.seekg(static_cast<std::streamoff>(range->first));
            if (!conn.send(partialHeadOf(range->first, range->second, static_cast<std::size_t>(size)))) return;
            // From here size counts the bytes still owed. For "bytes=200-499" of a 1000-byte file,
            // the stream starts at 200 and size becomes 300.
            size = range->second - range->first + 1;
        } else if (!conn.send(headOf(200, size))) {
            return;
        }
        // Streamed, so large fixtures are never held in memory whole.
        std::vector<char> chunk(kFileChunk);
        while (size > 0) {
            // Limiting the read to size stops it at the end of the range, even when the file goes
            // on.
            in.read(chunk.data(), static_cast<std::streamsize>(std::min<std::uintmax_t>(size, chunk.size())));
            auto got = static_cast<std::size_t>(in.gcount());
            // A file that shrank under us: end the connection rather than hang the client.
            if (got == 0 || !conn.send(std::string_view(chunk.data(), got))) break;
            size -= got;
        }
        // Bytes are still owed after an early break, so the connection can't carry another
        // response.
        if (size > 0) conn.close();
    };
}

TestHandler failTimes(int n, TestHandler failure, TestHandler success) {
    // dispatch copies the handler for each request, so the count sits behind a shared_ptr that all
    // copies use. It is atomic because connections are served on different threads. With n of 2,
    // the calls that see 0 and 1 fail and the third succeeds.
    auto served = std::make_shared<std::atomic<int>>(0);
    return [=](const TestRequest& request, TestConn& conn) {
        if (served->fetch_add(1) < n)
            failure(request, conn);
        else
            success(request, conn);
    };
}

}  // namespace runegate::testing
