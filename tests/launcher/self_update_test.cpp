/*
 * Drives the launcher's replacement of its own executable against real files and a test server.
 * The fixture points the shared launcher state at a folder of its own, and selfUpdate, oldExePath
 * and removeOldLauncher take their paths from there, not from arguments. An update downloads and
 * verifies the new program, moves the current one to the ".old" name, starts the new one and asks
 * the window to close; a failure on that way must leave the old program in place. The cleanup
 * tests swap the pause between delete attempts for a recorder, so the retries run without waiting.
 */
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/self_update.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/app/update_run.h"
#include "core/platform/fs.h"
#include "core/platform/utf16.h"
#include "launcher_fixture.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

bool exists(const std::string& path) { return statPath(path).has_value(); }

class SelfUpdateTest : public LauncherTest, protected UpdateFixture {
protected:
    // Plain text, not a program: the tests tell by content which launcher lies at which path.
    std::string oldLauncher = "the running launcher";

    // The base SetUp runs first, and the paths are set over what it leaves. The engine is moved
    // out of UpdateFixture, so from here on it is reached through launcher.engine.
    void SetUp() override {
        LauncherTest::SetUp();
        // A dot in the folder name must not count as the file's extension.
        launcher.exeDir = game.file("Launcher Folder.v2");
        launcher.exePath = joinPath(launcher.exeDir, "Runegate.exe");
        writeFile(launcher.exePath, oldLauncher);
        launcher.engine = std::move(UpdateFixture::engine);
    }
    // Size and hash are taken from the content given here, so a server that sends other bytes for
    // the same offer fails verification.
    Manifest offering(const std::string& content) {
        Manifest m;
        m.Updater = UpdaterInfo{static_cast<std::int64_t>(content.size()), sha256Hex(content)};
        return m;
    }
};

TEST_F(SelfUpdateTest, OldNameReplacesTheExtension) {
    struct Row {
        std::string exe, old;
    };
    // Just the part after the last dot of the last path element is replaced, with either slash as
    // separator. In "L2.v2\Runegate" the dot belongs to the folder, so ".old" is appended;
    // "Runegate.tar.exe" loses ".exe" alone.
    const std::vector<Row> rows = {
        {"C:\\Games\\L2\\Runegate.exe", "C:\\Games\\L2\\Runegate.old"},
        {"C:\\Games\\L2\\Runegate", "C:\\Games\\L2\\Runegate.old"},
        {"C:\\Games\\L2.v2\\Runegate", "C:\\Games\\L2.v2\\Runegate.old"},
        {"C:/Games/L2.v2/Runegate", "C:/Games/L2.v2/Runegate.old"},
        {"C:\\Games\\L2\\Runegate.tar.exe", "C:\\Games\\L2\\Runegate.tar.old"},
        {"Runegate.exe", "Runegate.old"},
        {"", ".old"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.exe);
        launcher.exePath = row.exe;
        EXPECT_EQ(oldExePath(), row.old);
    }
}

TEST_F(SelfUpdateTest, SwapsStartsTheNewLauncherAndCloses) {
    // The download has to be a program that really runs, because selfUpdate starts it and the test
    // waits for its report.
    std::string newLauncher = probeBytes();
    ASSERT_FALSE(newLauncher.empty());
    server.route("/update/Runegate.exe", respondWith(200, newLauncher));
    std::string oldPath = joinPath(launcher.exeDir, "Runegate.old");
    // An existing file at the ".old" name must not stop the swap; the running launcher replaces
    // it.
    writeFile(oldPath, "left over from an earlier update");

    // The listener comes before the update: the probe opens its event by name and sets it if it
    // exists, then exits, so a later listener could miss the start.
    ProbeListener listener;
    ASSERT_TRUE(selfUpdate(offering(newLauncher)));
    auto start = listener.wait(launcher.exeDir);
    ASSERT_TRUE(start);

    int count = 0;
    // Splitting with the system's own rules checks the quoting too: the folder name contains a
    // blank, and an unquoted path would arrive as two arguments.
    wchar_t** argv = CommandLineToArgvW(u16(start->commandLine).c_str(), &count);
    ASSERT_NE(argv, nullptr);
    std::vector<std::string> args;
    for (int i = 0; i < count; ++i) args.push_back(u8(argv[i]));
    LocalFree(argv);
    EXPECT_EQ(args, (std::vector<std::string>{launcher.exePath, "--updated"}));
    EXPECT_EQ(start->workDir, launcher.exeDir);

    EXPECT_EQ(readFile(launcher.exePath), newLauncher);
    EXPECT_EQ(readFile(oldPath), oldLauncher);
    EXPECT_FALSE(exists(launcher.exePath + ".new"));
    EXPECT_EQ(closes(), 1);
    EXPECT_EQ(shown().status, "Updating Runegate...");
    EXPECT_TRUE(shown().showProgress);
    EXPECT_EQ(shown().fileName, "Runegate.exe");
    EXPECT_DOUBLE_EQ(shown().fileFrac, 1);
    EXPECT_DOUBLE_EQ(shown().totalFrac, 1);

    removeOldLauncher();
    EXPECT_FALSE(exists(oldPath));
}

TEST_F(SelfUpdateTest, FailuresLeaveARunnableLauncher) {
    const std::string oldPath = joinPath(launcher.exeDir, "Runegate.old");
    const std::string newPath = launcher.exePath + ".new";
    struct Row {
        const char* name;
        std::string served;
        bool lockOld;
        std::string wantExe;  // what lies at launcher.exePath afterwards
        bool wantOld;         // whether the old launcher lies at the ".old" path
        std::string wantReason;  // part of the error's text; empty: the system's own words
    };
    // The offer below always describes these bytes, so a row that serves them passes verification
    // and fails later, at the rename or at the start. The first row serves "tampered" instead and
    // stops at the check.
    const std::string notAProgram = "verified, but not a program";
    const std::vector<Row> rows = {
        {"corrupted download", "tampered", false, oldLauncher, false, "corrupted"},
        {"old name held by a running program", notAProgram, true, oldLauncher, false, "rename "},
        // Rolled back like a launcher that fails at start (handover_test.cpp).
        {"new launcher can't start", notAProgram, false, oldLauncher, false, "can't be started"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from the same files, whatever the row before it left behind.
        writeFile(launcher.exePath, oldLauncher);
        (void)removeFile(oldPath);
        if (row.lockOld) writeFile(oldPath, "held");
        // Holds the ".old" file open until the end of the row. In rows without such a file there
        // is nothing to hold, which the assertion below confirms.
        HeldOpen held(oldPath);
        ASSERT_EQ(held.holding(), row.lockOld);
        server.route("/update/Runegate.exe", respondWith(200, row.served));

        Status handedOver = selfUpdate(offering(notAProgram));
        ASSERT_FALSE(handedOver);
        EXPECT_NE(handedOver.error().text(), "");
        // An empty wantReason is found at position 0 of any text, so the check above is what
        // demands a message in that case.
        EXPECT_NE(handedOver.error().text().find(row.wantReason), std::string::npos) << handedOver.error().text();
        EXPECT_EQ(readFile(launcher.exePath), row.wantExe);
        // Compares content as well as presence: in the locked row a file does lie at the ".old"
        // path, but it reads "held", so wantOld is false.
        EXPECT_EQ(exists(oldPath) && readFile(oldPath) == oldLauncher, row.wantOld);
        EXPECT_FALSE(exists(newPath));
    }
    EXPECT_EQ(closes(), 0);
}

TEST_F(SelfUpdateTest, DownloadProgressFillsBothBars) {
    struct Row {
        std::int64_t done, total;
        double want;
    };
    // A total of 0 gives 0 instead of a division by zero, even with 100 bytes done; 150 of 100 is
    // capped at 1.
    const std::vector<Row> rows = {{0, 0, 0}, {100, 0, 0}, {25, 100, 0.25}, {150, 100, 1}};
    setStatus("Updating Runegate...", false);
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.done) + "/" + std::to_string(row.total));
        launcherProgress(row.done, row.total);
        const UiState& s = shown();
        EXPECT_EQ(s.status, "Updating Runegate...");
        EXPECT_TRUE(s.showProgress);
        EXPECT_EQ(s.fileName, "Runegate.exe");
        EXPECT_DOUBLE_EQ(s.fileFrac, row.want);
        EXPECT_DOUBLE_EQ(s.totalFrac, row.want);
    }
}

class CleanupOldTest : public SelfUpdateTest {
protected:
    std::vector<std::chrono::milliseconds> pauses;
    // Read while the fixture is constructed, before SetUp installs the recorder, so it holds the
    // real pause.
    std::function<void(std::chrono::milliseconds)> savedPause = launcher.cleanupPause;
    std::function<void()> onPause;

    void SetUp() override {
        SelfUpdateTest::SetUp();
        // Notes the pause and returns without sleeping; onPause lets a test change the files
        // between two attempts.
        launcher.cleanupPause = [this](std::chrono::milliseconds pause) {
            pauses.push_back(pause);
            if (onPause) onPause();
        };
    }
    void TearDown() override {
        // The recorder captures this fixture, so it must not stay in the shared launcher state
        // after the fixture is gone.
        launcher.cleanupPause = savedPause;
        SelfUpdateTest::TearDown();
    }
};

TEST_F(CleanupOldTest, NothingToRemoveEndsAtOnce) {
    removeOldLauncher();
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(readFile(launcher.exePath), oldLauncher);
}

TEST_F(CleanupOldTest, RetriesWhileTheOldProcessHoldsItsFile) {
    std::string oldPath = oldExePath();
    writeFile(oldPath, oldLauncher);
    HeldOpen held(oldPath);
    ASSERT_TRUE(held.holding());
    onPause = [&] {
        // The pause is recorded before onPause runs, so the size is 3 during the third pause. The
        // attempt after it succeeds, which gives exactly three pauses.
        if (pauses.size() == 3) held.release();  // the old process has ended
    };
    removeOldLauncher();
    EXPECT_FALSE(exists(oldPath));
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(3, std::chrono::milliseconds(500)));
}

TEST_F(CleanupOldTest, GivesUpAfterTwentyAttempts) {
    std::string oldPath = oldExePath();
    writeFile(oldPath, oldLauncher);
    HeldOpen held(oldPath);
    ASSERT_TRUE(held.holding());
    removeOldLauncher();
    EXPECT_TRUE(exists(oldPath));
    // Twenty pauses of 500 ms bound the cleanup at about ten seconds of waiting; after that the
    // file simply stays.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(20, std::chrono::milliseconds(500)));
}

}  // namespace
}  // namespace runegate
