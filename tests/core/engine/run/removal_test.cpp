// The run's last step: the files that left the game go from the folder where the launcher put
// them, and nothing else does, whatever the list names.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#ifdef _WIN32
#include <windows.h>

#include "core/platform/utf16.h"
#else
#include <unistd.h>
#endif

#include "core/engine/api/outcome.h"
#include "core/platform/fs.h"
#include "support/engine_test_seam.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;
namespace fs = std::filesystem;

class RemovalTest : public ::testing::Test, protected UpdateFixture {
protected:
    Context ctx = Context::background();
    TempDir elsewhere;  // beside the game folder: what links point to, what "../" would reach

    void SetUp() override {
        engine->RetryWait = [](std::chrono::seconds) {};
        engine->Log = std::make_shared<RunLog>(elsewhere.file("run.log"));
    }
    SyncResult run(std::vector<FileEntry> files, std::vector<RemovedFile> removed = {}) {
        Manifest m;
        m.Files = std::move(files);
        m.Removed = std::move(removed);
        return engine->Sync(ctx, m, false);
    }
    // The first build: every file placed by the launcher, so that its cache knows them.
    std::vector<FileEntry> placeFirstBuild(const std::vector<std::pair<std::string, std::string>>& files) {
        std::vector<FileEntry> entries;
        for (const auto& [rel, content] : files) entries.push_back(publish(rel, content));
        auto first = run(entries);
        EXPECT_FALSE(first.error) << first.error->text();
        return entries;
    }
    static RemovedFile listed(const FileEntry& f) { return {f.Path, {std::string(64, '0'), f.Hash}, 1}; }
    bool cached(const std::string& rel) {
        EngineTestSeam::loadCache(*engine);
        return EngineTestSeam::cache(*engine).count(rel) == 1;
    }
    std::string log() { return readFile(elsewhere.file("run.log")); }
};

TEST_F(RemovalTest, RemovesWhatTheLauncherPutThereAndTheFoldersItEmptied) {
    auto first = placeFirstBuild({{"keep.txt", "kept"},
                                  {"readme.txt", "read me"},
                                  {"maps/deep/old.unr", "old map"},
                                  {"music/old.ogg", "old music"},
                                  {"system/old.dll", "old dll"}});
    writeFile(game.file("music/mine.ogg"), "the player's own");  // music/ holds more than the removed file
    auto second = run({first[0]}, {listed(first[1]), listed(first[2]), listed(first[3]), listed(first[4])});
    ASSERT_FALSE(second.error) << second.error->text();
    EXPECT_EQ(second.count, 0);
    EXPECT_EQ(second.removed, 4);
    EXPECT_EQ(second.removeFailed, 0);
    EXPECT_EQ(outcomeText(second, false), "Update complete - 4 file(s) removed. Good luck, have fun!");

    for (const char* gone : {"readme.txt", "maps/deep/old.unr", "maps/deep", "maps", "music/old.ogg", "system"}) {
        EXPECT_FALSE(fs::exists(fsPath(game.file(gone)))) << gone;
    }
    EXPECT_EQ(readFile(game.file("keep.txt")), "kept");
    EXPECT_EQ(readFile(game.file("music/mine.ogg")), "the player's own");
    EXPECT_TRUE(fs::is_directory(fsPath(game.path())));
    EXPECT_FALSE(cached("readme.txt"));
    EXPECT_TRUE(cached("keep.txt"));
    for (const char* line : {"removed readme.txt, which left the game", "removed maps/deep/old.unr, which left the game"})
        EXPECT_NE(log().find(line), std::string::npos) << line << "\n" << log();

    // The list stays for later builds: the next run finds nothing to remove and says so as ever.
    auto third = run({first[0]}, {listed(first[1]), listed(first[2])});
    ASSERT_FALSE(third.error);
    EXPECT_EQ(third.removed, 0);
    EXPECT_EQ(outcomeText(third, false), "Your game is up to date.");
    EXPECT_EQ(outcomeText(third, true), "Full check complete - all files are OK.");
}

TEST_F(RemovalTest, KeepsEveryFileTheLauncherDidNotPutThere) {
    auto first = placeFirstBuild({{"keep.txt", "kept"}, {"edited.ini", "as shipped"}, {"folder", "a file once"}});
    // The player edits one file and puts a folder where another was.
    writeFile(game.file("edited.ini"), "as the player likes it");
    fs::remove(fsPath(game.file("folder")));
    fs::create_directories(fsPath(game.file("folder/inside")));
    // Files the launcher never put there: the player's own, its own INI, and one outside the folder.
    writeFile(game.file("added.txt"), "added");
    writeFile(game.file("Runegate.ini"), "UpdateUrl=x");
    writeFile(elsewhere.file("outside.txt"), "outside");
    const std::string outside = "../" + fsPath(elsewhere.path()).filename().string() + "/outside.txt";

    auto second = run({first[0]}, {listed(first[1]),
                                   listed(first[2]),
                                   {"added.txt", {sha256Hex("added")}, 1},
                                   {"Runegate.ini", {sha256Hex("UpdateUrl=x")}, 1},
                                   {"RUNEGATE.INI", {sha256Hex("UpdateUrl=x")}, 1},
                                   {outside, {sha256Hex("outside")}, 1},
                                   {elsewhere.file("outside.txt"), {sha256Hex("outside")}, 1},
                                   listed(first[0])});  // named by the manifest as well
    ASSERT_FALSE(second.error) << second.error->text();
    EXPECT_EQ(second.removed, 0);
    EXPECT_EQ(second.removeFailed, 0);
    EXPECT_EQ(outcomeText(second, false), "Your game is up to date.");

    EXPECT_EQ(readFile(game.file("edited.ini")), "as the player likes it");
    EXPECT_TRUE(fs::is_directory(fsPath(game.file("folder/inside"))));
    EXPECT_EQ(readFile(game.file("added.txt")), "added");
    EXPECT_EQ(readFile(game.file("Runegate.ini")), "UpdateUrl=x");
    EXPECT_EQ(readFile(elsewhere.file("outside.txt")), "outside");
    EXPECT_EQ(readFile(game.file("keep.txt")), "kept");
    for (const char* line : {"kept edited.ini, which left the game: changed since",
                             "kept added.txt, which left the game: not put in place or checked",
                             "kept folder, which left the game: a folder",
                             "kept keep.txt, which left the game: the update names this file too",
                             "4 paths listed as removed refused"})
        EXPECT_NE(log().find(line), std::string::npos) << line << "\n" << log();
}

// A file renamed in letter case only is one file on Windows: the old name's removal must not
// take the file the manifest names now.
TEST_F(RemovalTest, ARenameInLetterCaseKeepsTheFile) {
    auto first = placeFirstBuild({{"Data/Map.dat", "the map"}});
    auto second = run({publish("data/map.dat", "the map")}, {listed(first[0])});
    ASSERT_FALSE(second.error) << second.error->text();
    EXPECT_EQ(readFile(game.file("data/map.dat")), "the map");
    EXPECT_EQ(second.removed, windowsNaming() ? 0 : 1);  // elsewhere two files, the old one gone
    auto third = run({publish("data/map.dat", "the map")}, {listed(first[0])});
    EXPECT_EQ(third.count, 0);
    EXPECT_EQ(readFile(game.file("data/map.dat")), "the map");
}

#ifndef _WIN32  // Wine makes no links
// A link is never followed, nor removed: neither the link at a listed path nor a linked folder
// on the way, even when what it leads to is the very file the launcher placed.
TEST_F(RemovalTest, NeverGoesThroughALink) {
    auto first = placeFirstBuild({{"linked.txt", "linked"}, {"sub/under.txt", "under a link"}});
    writeFile(elsewhere.file("target.txt"), "linked");
    fs::remove(fsPath(game.file("linked.txt")));
    fs::create_symlink(fsPath(elsewhere.file("target.txt")), fsPath(game.file("linked.txt")));
    fs::rename(fsPath(game.file("sub")), fsPath(elsewhere.file("sub")));  // size and time as the cache knows them
    fs::create_directory_symlink(fsPath(elsewhere.file("sub")), fsPath(game.file("sub")));

    auto second = run({}, {listed(first[0]), listed(first[1])});
    ASSERT_FALSE(second.error) << second.error->text();
    EXPECT_EQ(second.removed, 0);
    EXPECT_TRUE(fs::is_symlink(fsPath(game.file("linked.txt"))));
    EXPECT_EQ(readFile(elsewhere.file("target.txt")), "linked");
    EXPECT_TRUE(fs::is_symlink(fsPath(game.file("sub"))));
    EXPECT_EQ(readFile(elsewhere.file("sub/under.txt")), "under a link");
    for (const char* line : {"kept linked.txt, which left the game: a link",
                             "kept sub/under.txt, which left the game: in a folder that is a link"})
        EXPECT_NE(log().find(line), std::string::npos) << line << "\n" << log();
}
#endif

// Nothing goes while a file is not in line: the next run, which brings it, removes.
TEST_F(RemovalTest, RemovesNothingWhenTheRunFails) {
    auto first = placeFirstBuild({{"old.txt", "old"}});
    FileEntry missing{"new.txt", 3, sha256Hex("new"), 10};  // the server has no copy: 404
    auto failed = run({missing}, {listed(first[0])});
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.removed, 0);
    EXPECT_EQ(readFile(game.file("old.txt")), "old");

    auto later = run({publish("new.txt", "new")}, {listed(first[0])});
    ASSERT_FALSE(later.error) << later.error->text();
    EXPECT_EQ(later.count, 1);
    EXPECT_EQ(later.removed, 1);
    EXPECT_EQ(outcomeText(later, false), "Update complete - 1 file(s) updated, 1 removed. Good luck, have fun!");
    EXPECT_FALSE(fs::exists(fsPath(game.file("old.txt"))));
}

// Holds the file at path so that the system refuses to remove it, as the running game holds
// its files: on Windows a handle that shares no deletion; elsewhere its folder read-only, or
// for root (whom that doesn't stop) the file immutable. Lets go when destroyed.
class Unremovable {
public:
    explicit Unremovable(std::string path) : path_(std::move(path)) {
#ifdef _WIN32
        handle_ = CreateFileW(u16(path_).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
        held_ = handle_ != INVALID_HANDLE_VALUE;
#else
        const fs::path folder = fsPath(path_).parent_path();
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
        held_ = ::access(folder.c_str(), W_OK) != 0;
        if (!held_) {
            fs::permissions(folder, fs::perms::owner_all);
            held_ = std::system(("chattr +i '" + path_ + "' 2>/dev/null").c_str()) == 0;
        }
#endif
    }
    ~Unremovable() {
#ifdef _WIN32
        if (held_) CloseHandle(handle_);
#else
        fs::permissions(fsPath(path_).parent_path(), fs::perms::owner_all);
        (void)std::system(("chattr -i '" + path_ + "' 2>/dev/null").c_str());
#endif
    }
    Unremovable(const Unremovable&) = delete;
    Unremovable& operator=(const Unremovable&) = delete;
    bool held() const { return held_; }

private:
    std::string path_;
    bool held_ = false;
#ifdef _WIN32
    HANDLE handle_ = INVALID_HANDLE_VALUE;
#endif
};

// A file that can't be removed is told and counted, and the run still completes.
TEST_F(RemovalTest, AFileThatCantBeRemovedIsCountedNotFatal) {
    auto first = placeFirstBuild({{"locked/held.dll", "held"}, {"free.txt", "free"}});
    const std::string held = game.file("locked/held.dll");
    SyncResult second;
    {
        Unremovable holding(held);
        if (!holding.held()) GTEST_SKIP() << "no file here can be made one the system won't remove";
        second = run({}, {listed(first[0]), listed(first[1])});
    }
    ASSERT_FALSE(second.error) << second.error->text();
    EXPECT_EQ(second.removed, 1);
    EXPECT_EQ(second.removeFailed, 1);
    EXPECT_EQ(outcomeText(second, false),
              "Update complete - 1 file(s) removed. Good luck, have fun! 1 old file(s) could not be removed - close "
              "Lineage II and press Full Check.");
    EXPECT_EQ(readFile(held), "held");
    EXPECT_TRUE(cached("locked/held.dll"));
    EXPECT_NE(log().find("could not remove locked/held.dll, which left the game: "), std::string::npos) << log();
}

}  // namespace
}  // namespace runegate
