#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/next_update.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/app/update_run.h"
#include "core/platform/fs.h"
#include "launcher_fixture.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

const std::string ready = "The next update is ready: it installs in moments once it is released.";

// A game folder in line with the current version, whose manifest names a next version
// served beside it (/next/), with one changed file.
class NextUpdateTest : public LauncherTest, protected UpdateFixture {
protected:
    FileEntry current, next;

    void SetUp() override {
        LauncherTest::SetUp();
        launcher.exeDir = game.path();
        launcher.exePath = game.file("Runegate.exe");
        launcher.updateURL = server.url("/update");
        launcher.nextUpdateSpace = 1 << 20;
        launcher.engine = std::move(UpdateFixture::engine);
        launcher.engine->OnProgress = newProgressSink();
        launcher.engine->RetryWait = [](std::chrono::seconds) {};
        current = publish("system/l2.exe", "game client 1");
        writeFile(game.file("system/l2.exe"), "game client 1");
        next = FileEntry{"system/l2.exe", 13, sha256Hex("game client 2"), 0};
        server.route("/update/manifest.json", respondWith(200, manifestOf(current, R"("next":")" + server.url("/next/") + "\"")));
        server.route("/next/manifest.json", respondWith(200, manifestOf(next, "")));
    }
    void TearDown() override {
        LauncherTest::TearDown();
        launcher.nextUpdateSpace = 0;
    }
    static std::string manifestOf(const FileEntry& f, const std::string& member) {
        return "{" + member + (member.empty() ? "" : ",") + R"("files":[{"p":")" + f.Path + R"(","s":)" +
               std::to_string(f.Size) + R"(,"h":")" + f.Hash + "\"}]}";
    }
    void serveNextFile(TestHandler handler) { server.route("/next/files/system/l2.exe.gz", std::move(handler)); }
    bool nextRequested() const {
        for (const auto& r : server.requests())
            if (r.path.starts_with("/next/")) return true;
        return false;
    }
};

// Once the run has put the game in line and PLAY is usable, the next version's file waits
// in Runegate.next; the game file is left as it is.
TEST_F(NextUpdateTest, AfterAnUpToDateRunTheNextVersionIsStaged) {
    serveNextFile(respondWith(200, gzipBytes("game client 2")));
    updateRun(true, false);
    joinTasks();

    const UiState& s = shown();
    EXPECT_EQ(s.status, "Your game is up to date.");
    EXPECT_FALSE(s.statusIsError);
    EXPECT_TRUE(s.canPlay);
    EXPECT_FALSE(s.busy);
    EXPECT_EQ(s.statusDetail, ready);
    EXPECT_EQ(readFile(game.file("system/l2.exe")), "game client 1");
    EXPECT_EQ(readFile(game.file("Runegate.next/system/l2.exe")), "game client 2");
}

// What the player can set, and what the launcher does when the next folder fails it: the
// status line stays the run's, PLAY usable, nothing staged.
TEST_F(NextUpdateTest, NothingIsStagedWhenNotAllowedOrNotServed) {
    // In this order: the requests to /next/ add up from one case to the next.
    const struct {
        const char* name;
        std::int64_t space;
        TestHandler file;
        bool requested;
        std::string detail;
    } cases[] = {
        {"NextUpdateSpace=0", 0, respondWith(200, gzipBytes("game client 2")), false, ""},
        {"a file bigger than the space", 12, respondWith(200, gzipBytes("game client 2")), true,
         "The next update is partly ready: 1 MB beyond NextUpdateSpace (Runegate.ini) come on its release."},
        {"the next folder lacks the file", 1 << 20, respondWith(404, "gone"),  true,
         "The next update could not be prepared (see Runegate.log): its release downloads it as usual."},
        {"a corrupted copy", 1 << 20, respondWith(200, gzipBytes("game client X")), true,
         "The next update could not be prepared (see Runegate.log): its release downloads it as usual."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        launcher.nextUpdateSpace = c.space;
        serveNextFile(c.file);
        shown().statusDetail.clear();
        updateRun(true, false);
        joinTasks();
        EXPECT_EQ(shown().status, "Your game is up to date.");
        EXPECT_TRUE(shown().canPlay);
        EXPECT_EQ(shown().statusDetail, c.detail);
        EXPECT_EQ(nextRequested(), c.requested);
        EXPECT_FALSE(statPath(game.file("Runegate.next/system/l2.exe")));
        EXPECT_EQ(readFile(game.file("system/l2.exe")), "game client 1");
    }
}

// Stopping (what PLAY and the next run do) ends a pre-download at once, whatever it waits
// on, and leaves nothing half-written in Runegate.next.
TEST_F(NextUpdateTest, StopEndsThePreDownloadForNow) {
    std::mutex mu;
    std::condition_variable cv;
    bool asked = false;
    serveNextFile([&](const TestRequest&, TestConn& conn) {
        conn.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        {
            std::lock_guard lock(mu);
            asked = true;
        }
        cv.notify_all();
        conn.waitUntilStopped(std::chrono::hours(1));
    });
    updateRun(true, false);
    {
        std::unique_lock lock(mu);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::minutes(1), [&] { return asked; }));
    }
    EXPECT_TRUE(shown().canPlay);
    EXPECT_EQ(shown().statusDetail, "Preparing the next update: 0 %");
    stopNextUpdate();
    joinTasks();  // ends only once the cancelled download has returned
    EXPECT_EQ(shown().statusDetail, "Preparing the next update: 0 %");
    EXPECT_FALSE(statPath(game.file("Runegate.next/system/l2.exe")));
}

}  // namespace
}  // namespace runegate
