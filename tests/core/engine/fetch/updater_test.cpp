#include <gtest/gtest.h>

#include "core/platform/fs.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

class UpdaterTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    std::string dest = game.file("Runegate.exe.new");

    Manifest offering(const std::string& content) {
        Manifest m;
        m.Updater = UpdaterInfo{static_cast<std::int64_t>(content.size()), sha256Hex(content)};
        return m;
    }
    Status fetch(const Manifest& m) {
        return engine->DownloadUpdater(ctx, m, dest, [this](std::int64_t got, std::int64_t size) {
            progress.emplace_back(got, size);
        });
    }
};

TEST_F(UpdaterTest, DownloadsAndVerifies) {
    std::string exe(700000, 'M');
    Manifest m = offering(exe);
    server.route("/update/Runegate.exe", respondWith(200, exe));
    auto ok = fetch(m);
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ(readFile(dest), exe);
    EXPECT_EQ(server.requests().back().target, "/update/Runegate.exe?h=" + m.Updater->Hash.substr(0, 12));
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), std::make_pair(std::int64_t{700000}, std::int64_t{700000}));
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
    EXPECT_TRUE(engine->DownloadUpdater(ctx, m, dest, nullptr));  // no callback is fine
}

TEST_F(UpdaterTest, FailuresAfterTheRequestRemoveTheDestination) {
    std::string exe = "the launcher build";
    Manifest upper = offering(exe);
    for (auto& c : upper.Updater->Hash) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    struct Row {
        const char* name;
        TestHandler answer;
        Manifest manifest;
    };
    const std::vector<Row> rows = {
        {"longer than announced", respondWith(200, exe + "and then some"), offering(exe)},
        {"shorter", respondWith(200, exe.substr(1)), offering(exe)},
        {"other content", respondWith(200, std::string(exe.size(), 'x')), offering(exe)},
        {"upper-case hash", respondWith(200, exe), upper},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        writeFile(dest, "left from an earlier attempt");
        server.route("/update/Runegate.exe", row.answer);
        progress.clear();
        auto result = fetch(row.manifest);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text(), "downloaded launcher is corrupted");
        EXPECT_FALSE(statPath(dest));
        if (std::string(row.name) == "longer than announced") {
            ASSERT_FALSE(progress.empty());
            EXPECT_GT(progress.back().first, progress.back().second);  // the count passed the size
        }
    }
}

TEST_F(UpdaterTest, RequestFailuresLeaveTheDestinationAlone) {
    writeFile(dest, "earlier");
    server.route("/update/Runegate.exe", respondWith(404, ""));
    auto notFound = fetch(offering("x"));
    ASSERT_FALSE(notFound);
    EXPECT_NE(notFound.error().text().find(": HTTP 404"), std::string::npos);
    EXPECT_EQ(readFile(dest), "earlier");

    Manifest none;
    EXPECT_FALSE(fetch(none));
    Manifest shortHash;
    shortHash.Updater = UpdaterInfo{1, "abc"};
    auto tooShort = fetch(shortHash);
    ASSERT_FALSE(tooShort);
    EXPECT_NE(tooShort.error().text().find("too short"), std::string::npos);
    EXPECT_EQ(readFile(dest), "earlier");
}

}  // namespace
}  // namespace runegate
