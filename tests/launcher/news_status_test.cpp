/*
 * Checks the server lights and the news against real sockets on this machine. Ping tests call the
 * probe directly; the status and news tests run one cycle or load on the test's own thread, then
 * read the posted result through shown() and count repaints. Because those calls finish before the
 * checks, no joining is needed. winsock2.h stands first because windows.h, which the fixture
 * header includes, would otherwise bring in the older, conflicting winsock.h.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <gtest/gtest.h>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/news.h"
#include "cmd/Runegate/app/server_status.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/app/update_run.h"
#include "cmd/Runegate/win32/tcp_probe.h"
#include "launcher_fixture.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

// A port on 127.0.0.1 that refuses connections: bound, then closed again.
int closedPort() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port in the address is still 0, which asks the system to pick a free one; getsockname
    // then reads back which it was. The socket never listens, and after closesocket nothing holds
    // the port.
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    closesocket(s);
    return ntohs(address.sin_port);
}

TEST(PingTest, AnswersByWhatTheAddressDoes) {
    TestServer server;  // listens on 127.0.0.1
    std::size_t acceptedBefore = server.connectionsAccepted();
    struct Row {
        std::string address;
        std::int64_t want;
    };
    // The answers are 0 for no address to probe, 1 for a connection made, and 2 for everything
    // else, including an address that lacks its port or a name that doesn't resolve.
    const std::vector<Row> rows = {
        {"", 0},
        {"127.0.0.1:" + std::to_string(server.port()), 1},
        {"localhost:" + std::to_string(server.port()), 1},
        {"127.0.0.1:" + std::to_string(closedPort()), 2},
        {"127.0.0.1", 2},   // no port
        {"127.0.0.1:", 2},
        {"no-such-host.invalid:2106", 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.address);
        EXPECT_EQ(ping(row.address), row.want);
    }
    // The probe closes as soon as it connects, maybe before the accept loop has counted it.
    EXPECT_TRUE(server.waitForConnections(acceptedBefore + 1, std::chrono::seconds(10)));
    EXPECT_TRUE(server.requests().empty());  // nothing was sent
}

// An address list as a resolver returns it, each entry an IPv4 address and port.
class AddressList {
public:
    using Entries = std::vector<std::pair<const char*, int>>;
    // Both vectors get their final size before the loop, because the entries store pointers into
    // them. Growing them with push_back could move the elements and leave those pointers dangling.
    // The last entry's next pointer is null, which ends the list.
    explicit AddressList(const Entries& entries) : addresses_(entries.size()), infos_(entries.size()) {
        for (std::size_t i = 0; i < entries.size(); ++i) {
            addresses_[i].sin_family = AF_INET;
            addresses_[i].sin_port = htons(static_cast<u_short>(entries[i].second));
            addresses_[i].sin_addr.s_addr = inet_addr(entries[i].first);
            infos_[i] = addrinfo{0, AF_INET, SOCK_STREAM, IPPROTO_TCP, sizeof(sockaddr_in), nullptr,
                                 reinterpret_cast<sockaddr*>(&addresses_[i]), i + 1 < entries.size() ? &infos_[i + 1] : nullptr};
        }
    }
    AddressList(const AddressList&) = delete;  // the entries point into each other
    AddressList& operator=(const AddressList&) = delete;
    // An empty list is a null pointer, the usual form of an address list without entries.
    const addrinfo* get() const { return infos_.empty() ? nullptr : &infos_[0]; }

private:
    std::vector<sockaddr_in> addresses_;
    std::vector<addrinfo> infos_;
};

// An address that drops packets (192.0.2.1 is reserved for documentation and routed nowhere)
// must not hide a reachable one after it, in the time one probe has.
TEST(PingTest, EveryAddressGetsItsOwnAttempt) {
    TestServer server;
    const int open = server.port();
    const int refused = closedPort();
    struct Row {
        const char* name;
        AddressList::Entries entries;
        bool reachable;
    };
    const std::vector<Row> rows = {
        {"blackhole, then listening", {{"192.0.2.1", open}, {"127.0.0.1", open}}, true},
        {"refused, then listening", {{"127.0.0.1", refused}, {"127.0.0.1", open}}, true},
        {"blackhole and refused only", {{"192.0.2.1", open}, {"127.0.0.1", refused}}, false},
        {"no address", {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AddressList list(row.entries);
        // The three seconds cover the whole list, not one entry. An attempt that waited for the
        // silent first address until the deadline would leave no time for the listening one.
        EXPECT_EQ(anyConnects(list.get(), std::chrono::steady_clock::now() + std::chrono::seconds(3)), row.reachable);
    }
}

class StatusTest : public LauncherTest {
protected:
    TestServer server;
    // Taken when the fixture is constructed, before a test body can replace the pause. TearDown
    // puts it back, because a test's replacement refers to local variables that are gone by then.
    std::function<void(std::chrono::nanoseconds)> savedPause = launcher.statusPause;

    void TearDown() override {
        launcher.statusPause = savedPause;
        LauncherTest::TearDown();
    }
    void addresses(const std::string& login, const std::string& game) {
        Settings settings;
        settings.LoginServer = login;
        settings.GameServer = game;
        launcher.settings.set(settings);
    }
    std::pair<std::int64_t, std::int64_t> lights() { return {shown().loginStatus, shown().gameStatus}; }
};

TEST_F(StatusTest, CycleStoresBothResultsAndRepaints) {
    std::string up = "127.0.0.1:" + std::to_string(server.port());
    std::string down = "127.0.0.1:" + std::to_string(closedPort());
    struct Row {
        std::string login, game;
        std::pair<std::int64_t, std::int64_t> want;
    };
    // The first two rows are mirror images, so results stored under the wrong server would show.
    // The last row must clear both lights to 0 and still repaint once.
    const std::vector<Row> rows = {{up, down, {1, 2}}, {down, up, {2, 1}}, {"", "", {0, 0}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.login + " / " + row.game);
        addresses(row.login, row.game);
        int before = repaints();
        statusCycle();
        EXPECT_EQ(lights(), row.want);
        EXPECT_EQ(repaints(), before + 1);
    }
}

TEST_F(StatusTest, LoopProbesAtOnceThenEvery20Seconds) {
    // The pause ends the loop by throwing: statusLoop itself never returns.
    struct EndOfTest {};
    std::vector<std::chrono::nanoseconds> pauses;
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;
    addresses("127.0.0.1:" + std::to_string(server.port()), "");
    // The first cycle sees only the login address and gives {1, 0}. The pause then moves the
    // address to the game server, so the second cycle gives {0, 1}, with the login light back at
    // 0. The second pause records that and throws.
    launcher.statusPause = [&](std::chrono::nanoseconds pause) {
        pauses.push_back(pause);
        seen.push_back(lights());
        // A manifest changes the addresses: the next cycle probes the new ones.
        addresses("", "127.0.0.1:" + std::to_string(server.port()));
        if (pauses.size() == 2) throw EndOfTest{};
    };
    EXPECT_THROW(statusLoop(), EndOfTest);
    // Exactly two pauses with two results seen means that a probe came before the first pause, not
    // after it.
    EXPECT_EQ(pauses, std::vector<std::chrono::nanoseconds>(2, std::chrono::seconds(20)));
    EXPECT_EQ(seen, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {0, 1}}));
}

class NewsTest : public LauncherTest, protected UpdateFixture {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        // This has to follow the base SetUp, which resets launcher.engine. The base TearDown drops
        // the engine again while the update fixture it came from still exists.
        launcher.engine = std::move(UpdateFixture::engine);
    }
};

TEST_F(NewsTest, ResultOrFallbackText) {
    const std::vector<NewsItem> earlier = {{"1 Dec", "Earlier", "kept"}};
    struct Row {
        const char* name;
        std::string newsURL;
        TestHandler answer;
        std::vector<NewsItem> wantNews;
        std::string wantMessage;
    };
    // Only a list with items replaces the news. An empty list, a 404 and JSON of the wrong shape
    // all keep the earlier items and set the fallback text. In the last row the missing date and
    // text become empty strings.
    const std::vector<Row> rows = {
        {"list", "", respondWith(200, R"([{"date":"2 Dec","title":"Event","text":"Go"}])"),
         {{"2 Dec", "Event", "Go"}}, ""},
        {"empty list", "", respondWith(200, "[]"), earlier, "No news yet."},
        {"not found", "", respondWith(404, ""), earlier, "No news yet."},
        {"not news", "", respondWith(200, R"({"title":"x"})"), earlier, "No news yet."},
        {"address from the manifest", "other/feed.json", respondWith(200, R"([{"title":"Other"}])"),
         {{"", "Other", ""}}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The state is put back to loading for each row, so a result left by the row before can't
        // pass for this one's.
        shown().news = earlier;
        shown().newsMessage = "Loading news...";
        Settings settings;
        settings.NewsURL = row.newsURL;
        launcher.settings.set(settings);
        // An empty NewsURL means news.json in the update folder; a relative one is resolved
        // against that same folder, so other/feed.json is served as /update/other/feed.json.
        server.route(row.newsURL.empty() ? "/update/news.json" : "/update/" + row.newsURL, row.answer);
        int before = repaints();
        loadNews();
        EXPECT_EQ(shown().news, row.wantNews);
        EXPECT_EQ(shown().newsMessage, row.wantMessage);
        EXPECT_EQ(repaints(), before + 1);
    }
}

}  // namespace
}  // namespace runegate
