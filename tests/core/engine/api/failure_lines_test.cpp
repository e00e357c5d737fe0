// What a player is told of real failures of the engine and its HTTP client: the two lines of
// a failed run, and the line beneath "Cannot reach the update server": what happened in plain
// words and what to do, never an address, a system path or the HTTP client's own words.

#include "core/engine/api/failure_lines.h"

#include <gtest/gtest.h>

#include "core/engine/fetch/file_failure.h"
#include "core/engine/placing/file_in_use.h"
#include "core/platform/disk_space.h"
#include "support/engine_test_seam.h"
#include "support/small_volume.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

// Neither line quotes what belongs in the log alone.
void expectPlain(const FailureLines& lines, const std::string& gameFolder) {
    for (const std::string& line : {lines.status, lines.detail}) {
        EXPECT_EQ(line.find("127.0.0.1"), std::string::npos) << line;
        EXPECT_EQ(line.find("Get \""), std::string::npos) << line;
        EXPECT_EQ(line.find(gameFolder), std::string::npos) << line;
    }
}

struct FailureLinesTest : ::testing::Test, UpdateFixture {
    const std::string rel = "maps/world.dat";
    const std::string content = "the world map";

    void SetUp() override { engine->RetryWait = [](std::chrono::seconds) {}; }

    // A run of one file, whose copy the server answers with answer.
    SyncResult runWith(TestHandler answer) {
        FileEntry entry = publish(rel, content);
        server.route("/update/files/" + rel + ".gz", std::move(answer));
        Manifest manifest;
        manifest.Files = {entry};
        return engine->Sync(Context::background(), manifest, false);
    }
};

TEST_F(FailureLinesTest, AFailedRunSaysWhatHappenedAndWhatToDo) {
    struct Row {
        const char* name;
        TestHandler answer;
        std::string status, detail;
    };
    const std::string failed = "Update failed: maps/world.dat: ";
    const std::vector<Row> rows = {
        {"the connection breaks", truncated(gzipBytes(content), 10), failed + "the server closed the connection",
         "Press Full Check to try again."},
        {"no such file", respondWith(404, ""), failed + "the server does not have this file (404)",
         "The update on the server is incomplete: press Full Check later, or tell the server's team."},
        {"the server is busy", respondWith(503, ""), failed + "the server is busy or in trouble",
         "Press Full Check to try again later."},
        {"the server refuses", respondWith(403, ""), failed + "the server refused to send this file",
         "Press Full Check to try again, or tell the server's team."},
        {"a redirect without end", redirectTo("/update/files/maps/world.dat.gz"),
         failed + "the server's answer can't be used", "Press Full Check to try again."},
        {"a damaged copy", respondWith(200, gzipBytes("another map")), failed + "downloaded file is corrupted",
         "Press Full Check to try again; Runegate.log has the details."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SyncResult result = runWith(row.answer);
        ASSERT_TRUE(result.error);
        EXPECT_EQ(result.file, rel);
        FailureLines lines = failureLines(result);
        EXPECT_EQ(lines.status, row.status) << result.error->text();
        EXPECT_EQ(lines.detail, row.detail);
        expectPlain(lines, game.path());
    }
}

// The failures that stop a run at once, as the engine words them.
TEST_F(FailureLinesTest, AFullDiskOrAFileInUseKeepsItsWords) {
    struct Row {
        const char* name;
        SyncResult result;
        std::string status, detail;
    };
    const Error diskFull = Error::wrap("write " + game.file("maps/a.dat.rgt-tmp") + ": ", errDiskFull());
    const std::vector<Row> rows = {
        {"in use", {0, fileFailure("system/l2.exe", errFileInUse()), "system/l2.exe"},
         "Update failed: system/l2.exe: a game file is in use - close Lineage II and press Full Check", ""},
        {"disk full", {0, fileFailure("maps/a.dat", diskFull), "maps/a.dat"},
         "Update failed: maps/a.dat: the disk is full", "Free some space on the game's drive, then press Full Check."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FailureLines lines = failureLines(row.result);
        EXPECT_EQ(lines.status, row.status);
        EXPECT_EQ(lines.detail, row.detail);
        expectPlain(lines, game.path());
    }
}

TEST_F(FailureLinesTest, NoRoomSaysHowMuchAndWhatToDo) {
    EngineTestSeam::freeSpace(*engine) = [](const std::string&) { return Result<std::int64_t>(0); };
    SyncResult result = runWith(respondWith(200, gzipBytes(content)));
    ASSERT_TRUE(result.error);
    FailureLines lines = failureLines(result);
    EXPECT_EQ(lines.status, "Update failed: not enough free disk space: the update needs 1 MB, 0 MB free");
    EXPECT_EQ(lines.detail, "Free some space on the game's drive, then press Full Check.");
}

TEST_F(FailureLinesTest, ALongPathLosesItsMiddleNotTheReason) {
    const std::string longRel = "system/" + std::string(100, 'n') + ".dat";
    Manifest manifest;
    manifest.Files = {publish(longRel, content)};
    server.route("/update/files/" + longRel + ".gz", respondWith(404, ""));
    SyncResult result = engine->Sync(Context::background(), manifest, false);
    ASSERT_TRUE(result.error);
    EXPECT_EQ(failureLines(result).status, "Update failed: system/nnnnnnnnnnnnn..." + std::string(33, 'n') +
                                               ".dat: the server does not have this file (404)");
}

#ifdef __linux__
// A folder that can't be written, whoever asks (a read-only volume: root may write anywhere else).
TEST(FailureLinesReadOnlyTest, AFolderThatCantBeWrittenSaysSo) {
    TestServer server;
    TempDir outer;
    SmallVolume volume(outer.file("game"), "1m", true);
    if (!volume.mounted()) GTEST_SKIP() << "can't mount a tmpfs here (needs root)";
    const std::string content = "the world map";
    const std::string gz = gzipBytes(content);
    server.route("/update/files/maps/world.dat.gz", respondWith(200, gz));
    auto engine = NewEngine(volume.path(), server.url("/update"));
    engine->RetryWait = [](std::chrono::seconds) {};
    Manifest manifest;
    manifest.Files = {FileEntry{"maps/world.dat", static_cast<std::int64_t>(content.size()), sha256Hex(content),
                                static_cast<std::int64_t>(gz.size())}};

    SyncResult result = engine->Sync(Context::background(), manifest, false);
    ASSERT_TRUE(result.error);
    FailureLines lines = failureLines(result);
    EXPECT_EQ(lines.status, "Update failed: maps/world.dat: the folder can't be written") << result.error->text();
    EXPECT_EQ(lines.detail, "Let Runegate write in the game folder (not under Program Files), then press Full Check.");
    expectPlain(lines, volume.path());
}
#endif

// Every way an update address can be wrong shows the same status line; the line beneath it
// tells them apart, from what the HTTP client knows.
TEST(UnreachableCauseTest, TheLineBeneathSaysWhatIsWrongWithTheAddress) {
    TestServer server;
    server.route("/page/manifest.json", respondWith(200, "<html>Welcome to our server!</html>"));
    server.route("/busy/manifest.json", respondWith(503, ""));
    std::string closed;
    {
        TestServer gone;
        closed = gone.url("/update/");
    }
    const std::string hostAndPort = "127.0.0.1:" + std::to_string(server.port());
    struct Row {
        const char* name;
        std::string address, cause;
    };
    const std::string checkIt = " - check UpdateUrl in Runegate.ini.";
    const std::vector<Row> rows = {
        {"a typo in the host", "http://no-such-host.invalid/update/",
         "No server has that name - check UpdateUrl in Runegate.ini and your internet connection."},
        {"a path that answers 404", server.url("/missing/"),
         "The server has no update folder at that address (404)" + checkIt},
        {"ftp://", "ftp://" + hostAndPort + "/update/",
         "Runegate can't use that address - UpdateUrl in Runegate.ini must start with http:// or https://."},
        {"no scheme", hostAndPort + "/update/",
         "Runegate can't use that address - UpdateUrl in Runegate.ini must start with http:// or https://."},
        {"a closed port", closed,
         "Nothing answers at that address - check UpdateUrl in Runegate.ini, or try again later."},
        {"a web page", server.url("/page/"),
         "That address answers, but not with an update folder" + checkIt},
        {"a busy server", server.url("/busy/"), "The server is busy or in trouble - try again later."},
    };
    TempDir game;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto engine = NewEngine(game.path(), row.address);
        auto manifest = engine->FetchManifest(Context::background());
        ASSERT_FALSE(manifest);
        EXPECT_EQ(unreachableCause(manifest.error()), row.cause) << manifest.error().text();
    }
}

}  // namespace
}  // namespace runegate
