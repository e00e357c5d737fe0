/*
 * Runs the engine against the fixture's server and a temporary game folder to see how files staged
 * ahead of a release are handled. One test plants something in Runegate.next and lets Sync bring
 * the release; the other calls PreDownload on a disk reported as nearly full. Both judge by what
 * lies in the game folder afterwards and by the requests the server recorded, so a file taken from
 * the staging folder can be told from one fetched again.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "core/platform/fs.h"
#include "support/engine_test_seam.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

class PreDownloadTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();

    void SetUp() override {
        // Retries call this hook to wait; doing nothing here keeps a failing request from slowing
        // the test.
        engine->RetryWait = [](std::chrono::seconds) {};
    }
    // Counts over everything the server has recorded so far, so a test that syncs more than once
    // compares the count before and after.
    std::size_t requestsFor(const std::string& path) const {
        std::size_t n = 0;
        for (const auto& r : server.requests()) n += r.path == path;
        return n;
    }
    std::string staged(const std::string& rel) const { return game.file("Runegate.next/" + rel); }
};

// At the release, only a regular file holding exactly the entry's bytes is taken; whatever
// else lies at its place in Runegate.next goes, and the file is fetched as ever.
TEST_F(PreDownloadTest, ReleaseTakesOnlyWhatMatchesTheManifest) {
    TempDir outside;
    const std::string content = "the released version";
    struct Row {
        const char* name;
        std::function<void(const std::string& at)> plant;
        bool taken;
    };
    // The second row differs in its last letter only and has the same 20 bytes in length, so a
    // size check alone would wrongly take it.
    std::vector<Row> rows = {
        {"the released bytes", [&](const std::string& at) { writeFile(at, content); }, true},
        {"other bytes of the same size", [&](const std::string& at) { writeFile(at, "the released versioN"); }, false},
        {"a shorter file", [&](const std::string& at) { writeFile(at, "the released"); }, false},
        {"a folder", [&](const std::string& at) { ASSERT_TRUE(makeDirs(joinPath(at, "inside"))); }, false},
        {"nothing", [](const std::string&) {}, false},
    };
#ifndef _WIN32
    writeFile(outside.file("released"), content);
    rows.push_back({"a link to the released bytes",
                    [&](const std::string& at) {
                        // create_symlink makes no parent folders, and the loop removed
                        // Runegate.next just before planting.
                        std::filesystem::create_directories(fsPath(at).parent_path());
                        std::filesystem::create_symlink(fsPath(outside.file("released")), fsPath(at));
                    },
                    false});
#endif
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        (void)removeTree(game.file("Runegate.next"));
        (void)removeTree(game.file("system"));
        // An older version in place gives each row one file to update; left from the row before,
        // the released bytes would already match.
        writeFile(game.file("system/l2.exe"), "the current version");
        row.plant(staged("system/l2.exe"));
        const std::size_t before = requestsFor("/update/files/system/l2.exe.gz");
        Manifest m;
        m.Files = {publish("system/l2.exe", content)};
        SyncResult result = engine->Sync(ctx, m, false);
        ASSERT_FALSE(result.error) << result.error->text();
        EXPECT_EQ(result.count, 1);
        EXPECT_EQ(readFile(game.file("system/l2.exe")), content);
        EXPECT_EQ(requestsFor("/update/files/system/l2.exe.gz") - before, row.taken ? 0u : 1u);
        EXPECT_FALSE(std::filesystem::exists(fsPath(game.file("Runegate.next"))));
        // Renaming a planted link into place would give the right content too, so the kind of file
        // is checked apart.
        EXPECT_FALSE(std::filesystem::is_symlink(fsPath(game.file("system/l2.exe"))));
    }
#ifndef _WIN32
    EXPECT_EQ(readFile(outside.file("released")), content);
#endif
}

// The pre-download asks for the room its files need, as a run does: without it, nothing is
// fetched and the game is left as it is.
TEST_F(PreDownloadTest, NoRoomFetchesNothing) {
    // 1000 bytes would hold the 200 compressed bytes the entry states, but not the 100000 of the
    // unpacked file.
    EngineTestSeam::freeSpace(*engine) = [](const std::string&) -> Result<std::int64_t> { return 1000; };
    Manifest current, next;
    current.Files = {publish("system/l2.exe", "current")};
    writeFile(game.file("system/l2.exe"), "current");
    const std::string big(100000, 'n');
    server.route("/next/files/data/new.bin.gz", respondWith(200, gzipBytes(big)));
    // The first entry already matches the file on disk, so only data/new.bin is left to need room.
    next.Files = {current.Files[0], FileEntry{"data/new.bin", 100000, sha256Hex(big), 200}};
    current.Next = server.url("/next/");
    PreDownloadResult result = engine->PreDownload(ctx, current, next, std::int64_t{1} << 30, {});
    ASSERT_TRUE(result.run.error);
    EXPECT_NE(result.run.error->text().find("not enough free disk space"), std::string::npos)
        << result.run.error->text();
    EXPECT_EQ(requestsFor("/next/files/data/new.bin.gz"), 0u);
    EXPECT_FALSE(std::filesystem::exists(fsPath(staged("data/new.bin"))));
    EXPECT_EQ(readFile(game.file("system/l2.exe")), "current");
}

}  // namespace
}  // namespace runegate
