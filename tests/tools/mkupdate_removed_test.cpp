// Files that leave the game, from the operator's side to the player's: mkupdate lists them
// from the folder's own history, --prune takes their copies away, runegate-sync removes what
// it placed, and a refused folder removes nothing.

#include <gtest/gtest.h>

#include <filesystem>

#include "child_process.h"
#include "core/platform/fs.h"
#include "support/temp_dir.h"
#include "support/test_server.h"
#include "support/update_fixture.h"
#include "update_check.h"

namespace runegate {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class MkupdateRemovedTest : public ::testing::Test {
protected:
    TempDir source, update, game, keys;
    TestServer server;

    void SetUp() override { server.fallback(serveFolder(update.path())); }
    ToolRun build(std::vector<std::string> options = {}, const std::string& folder = "") {
        std::vector<std::string> args{mkupdateBin};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(source.path());
        args.push_back(folder.empty() ? update.path() : folder);
        return runTool(args);
    }
    ToolRun sync(std::vector<std::string> options = {}) {
        std::vector<std::string> args{runegateSyncBin};
        args.insert(args.end(), options.begin(), options.end());
        args.push_back(game.path());
        args.push_back(server.url("/"));
        return runTool(args);
    }
    std::vector<RemovedFile> removedList(const std::string& folder = "") {
        auto manifest = readManifest(folder.empty() ? update.path() : folder);
        EXPECT_TRUE(manifest) << manifest.error().text();
        return manifest ? manifest->Removed : std::vector<RemovedFile>{};
    }
    void remove(const std::string& rel) { fs::remove(fsPath(source.file(rel))); }
};

// The list is the folder's history: each path with every version its builds named, listed for
// --removed-builds builds, off it once the game names it again or --never-remove keeps it.
TEST_F(MkupdateRemovedTest, ListsWhatLeftTheGameForSomeBuilds) {
    writeFile(source.file("keep.txt"), "kept");
    writeFile(source.file("readme.txt"), "read me");
    writeFile(source.file("system/user.ini"), "player settings");
    writeFile(source.file("Data/Map.dat"), "map");
    ASSERT_EQ(build().exitCode, 0);
    EXPECT_TRUE(removedList().empty());

    remove("readme.txt");
    remove("system/user.ini");
    fs::rename(fsPath(source.file("Data/Map.dat")), fsPath(source.file("Data/map.dat")));  // Windows: the same file
    ToolRun second = build({"--never-remove", "system", "--removed-builds", "2"});
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_NE(second.out.find("mkupdate: 1 files that left the game listed as removed"), std::string::npos)
        << second.out;
    EXPECT_EQ(removedList(), (std::vector<RemovedFile>{{"readme.txt", {sha256Hex("read me")}, 1}}));

    // Back in the game with other bytes, and gone again: listed afresh, with the version it had since.
    writeFile(source.file("readme.txt"), "read me too");
    ASSERT_EQ(build({"--removed-builds", "2"}).exitCode, 0);
    EXPECT_TRUE(removedList().empty());
    remove("readme.txt");
    writeFile(source.file("old.dll"), "old");
    ASSERT_EQ(build({"--removed-builds", "2"}).exitCode, 0);
    remove("old.dll");
    ASSERT_EQ(build({"--removed-builds", "2"}).exitCode, 0);
    EXPECT_EQ(removedList(), (std::vector<RemovedFile>{{"old.dll", {sha256Hex("old")}, 1},
                                                       {"readme.txt", {sha256Hex("read me too")}, 2}}));
    ASSERT_EQ(build({"--removed-builds", "2"}).exitCode, 0);
    EXPECT_EQ(removedList(), (std::vector<RemovedFile>{{"old.dll", {sha256Hex("old")}, 2}}));
    ASSERT_EQ(build({"--removed-builds", "0"}).exitCode, 0);
    EXPECT_TRUE(removedList().empty());

    // A fresh folder has no history to tell.
    TempDir fresh;
    ASSERT_EQ(build({}, fresh.path()).exitCode, 0);
    EXPECT_TRUE(removedList(fresh.path()).empty());

    ToolRun refused = build({"--never-remove", "../x"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("--never-remove wants a path in the game folder"), std::string::npos) << refused.err;
}

// --prune takes away the copies no manifest names (a file that left the game, with its bundle)
// and the folders that leaves empty; without it, a rebuild removes nothing.
TEST_F(MkupdateRemovedTest, PruneRemovesTheCopiesOfFilesThatLeft) {
    writeFile(source.file("keep.txt"), "kept");
    writeFile(source.file("readme.txt"), "read me");
    writeFile(source.file("old/maps/a.unr"), "old map");
    ASSERT_EQ(build().exitCode, 0);
    const auto bundles = filesUnder(joinPath(update.path(), "bundles"));
    ASSERT_EQ(bundles.size(), 1u);
    remove("readme.txt");
    fs::remove_all(fsPath(source.file("old")));
    writeFile(update.file("files/stray.gz.123.tmp"), "left by a build that was stopped");

    ASSERT_EQ(build().exitCode, 0);
    EXPECT_TRUE(fs::exists(fsPath(update.file("files/readme.txt.gz"))));
    ToolRun pruned = build({"--prune"});
    ASSERT_EQ(pruned.exitCode, 0) << pruned.err;
    EXPECT_NE(pruned.out.find("mkupdate: pruned 3 gzip copies under files/ that the manifest no longer names"),
              std::string::npos) << pruned.out;
    EXPECT_NE(pruned.out.find(", 1 bundles\n"), std::string::npos) << pruned.out;
    EXPECT_EQ(filesUnder(joinPath(update.path(), "files")), (std::vector<std::string>{"keep.txt.gz"}));
    EXPECT_FALSE(fs::exists(fsPath(update.file("files/old"))));
    EXPECT_EQ(removedList().size(), 2u);  // the list stays: players still hear of the files
}

// runegate-sync removes the files it placed that left the game, keeps the one the player
// edited, and says how many went.
TEST_F(MkupdateRemovedTest, SyncRemovesWhatLeftAndKeepsWhatThePlayerChanged) {
    writeFile(source.file("system/game.exe"), "the game");
    writeFile(source.file("readme.txt"), "read me");
    writeFile(source.file("maps/old.unr"), "old map");
    writeFile(source.file("config.ini"), "as shipped");
    ASSERT_EQ(build().exitCode, 0);
    ToolRun first = sync();
    ASSERT_EQ(first.exitCode, 0) << first.out << first.err;

    writeFile(game.file("config.ini"), "as the player likes it");
    for (const char* rel : {"readme.txt", "maps/old.unr", "config.ini"}) remove(rel);
    ASSERT_EQ(build({"--prune"}).exitCode, 0);
    ToolRun second = sync({"--log", keys.file("sync.log")});
    ASSERT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(lastLine(second.out), "Update complete - 2 file(s) removed. Good luck, have fun!");
    EXPECT_EQ(filesUnder(game.path()), (std::vector<std::string>{"Runegate.cache", "Runegate.lock", "config.ini",
                                                                 "system/game.exe"}));
    EXPECT_EQ(readFile(game.file("config.ini")), "as the player likes it");
    const std::string log = readFile(keys.file("sync.log"));
    EXPECT_NE(log.find("removed maps/old.unr, which left the game"), std::string::npos) << log;
    EXPECT_NE(log.find("kept config.ini, which left the game: changed since"), std::string::npos) << log;

    ToolRun third = sync();
    EXPECT_EQ(lastLine(third.out), "Your game is up to date.");
}

// The list is inside the signed manifest: a folder signed with a key the player does not take
// removes nothing.
TEST_F(MkupdateRemovedTest, ARefusedSignedFolderRemovesNothing) {
    ToolRun made = runTool({mkupdateBin, "keygen", keys.file("operator.key")});
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const std::string publicKey = made.out.substr(0, made.out.find('\n'));
    ASSERT_EQ(runTool({mkupdateBin, "keygen", keys.file("other.key")}).exitCode, 0);
    writeFile(source.file("system/game.exe"), "the game");
    writeFile(source.file("readme.txt"), "read me");
    ASSERT_EQ(build({"--sign", keys.file("operator.key")}).exitCode, 0);
    ASSERT_EQ(sync({"--public-key", publicKey}).exitCode, 0);

    remove("readme.txt");
    ASSERT_EQ(build({"--sign", keys.file("other.key")}).exitCode, 0);
    ASSERT_EQ(removedList().size(), 1u);
    EXPECT_NE(readFile(update.file("manifest.json.signed")).find("\"removed\":["), std::string::npos);
    ToolRun refused = sync({"--public-key", publicKey});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(lastLine(refused.out), "Update refused: signed with an unknown key. You can still play.");
    EXPECT_EQ(readFile(game.file("readme.txt")), "read me");

    ASSERT_EQ(build({"--sign", keys.file("operator.key")}).exitCode, 0);
    ToolRun taken = sync({"--public-key", publicKey});
    ASSERT_EQ(taken.exitCode, 0) << taken.out << taken.err;
    EXPECT_EQ(lastLine(taken.out), "Update complete - 1 file(s) removed. Good luck, have fun!");
    EXPECT_FALSE(fs::exists(fsPath(game.file("readme.txt"))));
}

}  // namespace
}  // namespace runegate
