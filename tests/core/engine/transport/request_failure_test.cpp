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

// What a failed request tells the retry loop and the choice of another address: the line or
// the host failing is worth another try, the server's definite answer is not, and a cancelled
// run ends.
TEST(RequestFailureTest, RequestsFailByWhatWentWrong) {
    TestServer server;
    server.route("/missing", respondWith(404, "no"));
    server.route("/busy", respondWith(503, "later"));
    server.route("/slow-down", respondWith(429, "later"));
    server.route("/cut", truncated(std::string(4096, 'x'), 100));
    std::string closed;
    {
        TestServer gone;
        closed = gone.url("/x");
    }
    Engine engine;
    engine.HTTP = newHttpClient();
    Context cancelled = Context::background().withCancel();
    cancelled.cancel();

    struct Row {
        std::string url;
        Context ctx;
        ErrorKind want;
    };
    const std::vector<Row> rows = {
        {server.url("/missing"), Context::background(), ErrorKind::Definite},
        {server.url("/busy"), Context::background(), ErrorKind::Transient},
        {server.url("/slow-down"), Context::background(), ErrorKind::Transient},
        {closed, Context::background(), ErrorKind::Transient},
        {server.url("/cut"), Context::background(), ErrorKind::Transient},  // fails in the body
        {server.url("/missing"), cancelled, ErrorKind::Final},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        auto response = EngineTestSeam::get(engine, row.ctx, row.url, 10s, 10s, true);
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
    }
}

}  // namespace
}  // namespace runegate
