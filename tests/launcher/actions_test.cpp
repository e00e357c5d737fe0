/*
 * Drives the launcher's button clicks, web links and game start without a window. Clicks act on
 * the shown state, whose busy and canPlay flags decide whether a check or the game may start, and
 * the fixture's counters tell how many tasks and closes followed. For the game a probe program is
 * put in place of l2.exe, which lets the tests see how it was started.
 */
#include <gtest/gtest.h>

#include "cmd/Runegate/app/actions.h"
#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/win32/shell.h"
#include "core/platform/fs.h"
#include "launcher_fixture.h"
#include "support/temp_dir.h"

namespace runegate {
namespace {

using namespace testing;

TEST(OpenURLTest, OnlyWebAddressesReachTheShell) {
    struct Row {
        std::string url;
        bool web;
    };
    // The scheme must be complete and stand at the very start, in upper or lower case: a leading
    // space, "httpx" and a bare "https:" are refused.
    const std::vector<Row> rows = {
        {"https://kestrana.example.com/", true},
        {"http://kestrana.example.com/register", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"hTtP://example.com", true},
        {"", false},
        {"https:", false},
        {"file:///C:/Windows/System32/calc.exe", false},
        {"C:\\Windows\\System32\\calc.exe", false},
        {"calc.exe", false},
        {"\\\\server\\share\\setup.exe", false},
        {"javascript:alert(1)", false},
        {" https://example.com", false},
        {"httpx://example.com", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.url);
        EXPECT_EQ(isWebAddress(row.url), row.web);
    }
    openURL("C:\\Windows\\System32\\calc.exe");  // refused without a word
}

class ClickTest : public LauncherTest {
protected:
    TempDir folder;

    void SetUp() override {
        LauncherTest::SetUp();
        // The game folder's name has a space, and the launcher lies in it.
        launcher.exeDir = folder.file("Lineage II");
        launcher.exePath = joinPath(launcher.exeDir, "Runegate.exe");
        // Written with a forward slash, although the tests put the file at system\l2.exe; both
        // must lead to the same program.
        shown().settings.GameExe = "system/l2.exe";
    }
    void flags(bool busy, bool canPlay) {
        shown().busy = busy;
        shown().canPlay = canPlay;
    }
    // A click as the window makes it: on what the window shows.
    void click(int index) { runegate::click(index, shown()); }
    bool busy() { return shown().busy; }
};

TEST_F(ClickTest, CloseAndUnknownButtons) {
    click(btnClose);
    EXPECT_EQ(closes(), 1);
    // These indexes belong to no button, so the close count stays at 1 and no task starts.
    for (int index : {-1, 6, 100}) click(index);
    EXPECT_EQ(closes(), 1);
    EXPECT_EQ(tasksStarted(), 0);
}

TEST_F(ClickTest, FullCheckStartsOneRunOnlyWhenIdle) {
    flags(true, false);
    click(btnFullCheck);
    EXPECT_EQ(tasksStarted(), 0);

    flags(false, true);
    click(btnFullCheck);
    EXPECT_TRUE(busy());  // set before the run's task starts
    // busy is already set, so this second click must not start another run.
    click(btnFullCheck);
    EXPECT_EQ(tasksStarted(), 1);
    joinTasks();  // with no update address the run ends at once
    EXPECT_FALSE(busy());
}

TEST_F(ClickTest, PlayIsRefusedWhileBusyOrBeforePlayIsAllowed) {
    // A startable program is in place, so a refusal comes from the flags and not from a missing
    // game.
    writeFile(joinPath(launcher.exeDir, "system\\l2.exe"), probeBytes());
    // The pairs are busy, then canPlay. Idle with play allowed is left out because that is the one
    // combination that starts the game.
    for (auto [isBusy, canPlay] : {std::pair{true, true}, {false, false}, {true, false}}) {
        flags(isBusy, canPlay);
        click(btnPlay);
    }
    EXPECT_EQ(closes(), 0);
    EXPECT_FALSE(statPath(joinPath(launcher.exeDir, "system\\probe.txt")));
}

TEST_F(ClickTest, PlayStartsTheGameInItsFolderAndCloses) {
    writeFile(joinPath(launcher.exeDir, "system\\l2.exe"), probeBytes());
    flags(false, true);
    // Made before the click, so that it is already there when the started program reports.
    ProbeListener listener;
    click(btnPlay);
    std::string systemDir = joinPath(launcher.exeDir, "system");
    auto start = listener.wait(systemDir);
    ASSERT_TRUE(start);
    // The quotes matter because the folder name has a space, which would otherwise split the path
    // into two arguments.
    EXPECT_EQ(start->commandLine, "\"" + joinPath(systemDir, "l2.exe") + "\"");
    EXPECT_EQ(start->workDir, systemDir);
    EXPECT_EQ(closes(), 1);
}

TEST_F(ClickTest, GameThatCantBeStartedIsExplained) {
    // Nothing has been written to the folder yet, so this is the missing-file message; the file
    // written next exists but cannot be run.
    EXPECT_EQ(startGame("system/l2.exe").error().text(),
              "Cannot find system/l2.exe.\n\nPut Runegate.exe in your Lineage II folder (the folder that contains "
              "\"system\").");
    writeFile(joinPath(launcher.exeDir, "system\\l2.exe"), "not a program");
    auto notAProgram = startGame("system/l2.exe");
    ASSERT_FALSE(notAProgram);
    EXPECT_TRUE(notAProgram.error().text().starts_with("Could not start the game:\n"));
    // The text must go on after the heading, that is, give some reason; its wording is not
    // checked.
    EXPECT_GT(notAProgram.error().text().size(), std::string("Could not start the game:\n").size());
}

}  // namespace
}  // namespace runegate
