#include <gtest/gtest.h>

#include "core/engine/api/engine.h"
#include "support/engine_test_seam.h"
#include "support/test_server.h"

namespace runegate {
namespace {

using namespace std::chrono_literals;
using namespace testing;

std::string_view kindName(ErrorKind kind) {
    switch (kind) {
        case ErrorKind::Definite: return "definite";
        case ErrorKind::Transient: return "transient";
        case ErrorKind::Final: return "final";
    }
    return "?";
}

// What a failed request tells the retry loop, the choice of another address and the player:
// the line or the host failing is worth another try, the server's definite answer is not, a
// cancelled run ends; and each failure names its fault (what the player is told), the same
// with either HTTP client.
TEST(RequestFailureTest, RequestsFailByWhatWentWrong) {
    TestServer server;
    server.route("/missing", respondWith(404, "no"));
    server.route("/forbidden", respondWith(403, "no"));
    server.route("/busy", respondWith(503, "later"));
    server.route("/slow-down", respondWith(429, "later"));
    server.route("/cut", truncated(std::string(4096, 'x'), 100));
    server.route("/silent", stallAfter("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"));
    std::string closed;
    {
        TestServer gone;
        closed = gone.url("/x");
    }
    Engine engine;
    engine.HTTP = newHttpClient();
    enum class Asked { plainly, withinASecond, cancelled };
    auto contextFor = [](Asked asked) {
        Context ctx = Context::background().withCancel();
        if (asked == Asked::cancelled) ctx.cancel();
        return asked == Asked::withinASecond ? ctx.withTimeout(1s) : ctx;
    };

    struct Row {
        std::string url;
        Asked asked;
        ErrorKind want;
        Fault fault;
    };
    const std::vector<Row> rows = {
        {server.url("/missing"), Asked::plainly, ErrorKind::Definite, Fault::NotFound},
        {server.url("/forbidden"), Asked::plainly, ErrorKind::Definite, Fault::ServerRefused},
        {server.url("/busy"), Asked::plainly, ErrorKind::Transient, Fault::ServerUnwell},
        {server.url("/slow-down"), Asked::plainly, ErrorKind::Transient, Fault::ServerUnwell},
        {closed, Asked::plainly, ErrorKind::Transient, Fault::ConnectionRefused},
        {"http://no-such-host.invalid/x", Asked::plainly, ErrorKind::Transient, Fault::NoSuchServer},
        {"ftp://127.0.0.1/x", Asked::plainly, ErrorKind::Definite, Fault::UnusableAddress},
        {"www.example.invalid/update/manifest.json", Asked::plainly, ErrorKind::Definite, Fault::UnusableAddress},
        {server.url("/cut"), Asked::plainly, ErrorKind::Transient, Fault::ConnectionClosed},  // fails in the body
        {server.url("/silent"), Asked::plainly, ErrorKind::Transient, Fault::NoAnswer},       // the idle limit
        {server.url("/silent"), Asked::withinASecond, ErrorKind::Transient, Fault::NoAnswer},  // the deadline
        {server.url("/missing"), Asked::cancelled, ErrorKind::Final, Fault::Unnamed},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        const Context ctx = contextFor(row.asked);
        const auto idle = row.asked == Asked::withinASecond ? 0s : 1s;
        auto response = EngineTestSeam::get(engine, ctx, row.url, 10s, idle, true);
        std::optional<Error> error;
        if (!response) {
            error = response.error();
        } else {
            std::string body(8192, '\0');
            for (;;) {
                auto n = response->body->read(body);
                if (!n) error = n.error();
                if (!n || *n == 0) break;
            }
        }
        ASSERT_TRUE(error);
        EXPECT_EQ(kindName(error->kind()), kindName(row.want)) << error->text();
        EXPECT_EQ(static_cast<int>(error->fault()), static_cast<int>(row.fault)) << error->text();
    }
}

}  // namespace
}  // namespace runegate
