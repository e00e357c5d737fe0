#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "cmd/Runegate/app/handover.h"
#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/refused_launcher.h"
#include "cmd/Runegate/app/self_update.h"
#include "cmd/Runegate/app/sign_of_life.h"
#include "core/platform/fs.h"
#include "launcher_fixture.h"
#include "support/temp_dir.h"
#include "support/update_fixture.h"

namespace runegate {
namespace {

using namespace testing;

bool exists(const std::string& path) { return statPath(path).has_value(); }

TEST(SignOfLifeNameTest, OneNamePerFileWhateverTheSpelling) {
    TempDir dir;
    const std::string game = dir.path() + "\\Game\\";
    const std::string exe = game + "Runegate.exe";
    writeFile(exe, "launcher");
    writeFile(game + "Other.exe", "another program");
    writeFile(dir.path() + "\\Elsewhere\\Runegate.exe", "launcher");
    const std::string name = signOfLifeName(exe);
    ASSERT_TRUE(name.starts_with("Local\\"));
    EXPECT_EQ(name.find('\\', 6), std::string::npos) << name;  // none after the namespace

    std::string lower = exe;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string slashes = exe;
    for (char& c : slashes) c = c == '\\' ? '/' : c;
    for (const std::string& same : {lower, slashes, game + ".\\Runegate.exe", game + "x\\..\\RUNEGATE.EXE"}) {
        SCOPED_TRACE(same);
        EXPECT_EQ(signOfLifeName(same), name);
    }
    for (const std::string& other : {game + "Other.exe", dir.path() + "\\Elsewhere\\Runegate.exe"}) {
        SCOPED_TRACE(other);
        EXPECT_NE(signOfLifeName(other), name);
    }
}

// A self-update up to the new launcher's start, with this process holding the game folder as
// a running launcher does, and its log where the test can read it.
class HandoverTest : public LauncherTest, protected UpdateFixture {
protected:
    const std::string ownLauncher = "the running launcher";
    std::chrono::milliseconds savedWait = launcher.handoverWait;

    void SetUp() override {
        LauncherTest::SetUp();
        launcher.exeDir = game.file("Game");
        launcher.exePath = joinPath(launcher.exeDir, "Runegate.exe");
        writeFile(launcher.exePath, ownLauncher);
        launcher.engine = std::move(UpdateFixture::engine);
        auto lock = FolderLock::tryAcquire(launcher.exeDir);
        ASSERT_TRUE(lock) << lock.error().text();
        launcher.folderLock = std::move(*lock);
        launcher.log = std::make_shared<RunLog>(logPath());
    }
    void TearDown() override {
        launcher.folderLock.release();
        launcher.log.reset();
        launcher.handoverWait = savedWait;
        LauncherTest::TearDown();
    }
    std::string logPath() const { return joinPath(launcher.exeDir, "Runegate.log"); }
    Manifest offering(const std::string& content) {
        server.route("/update/Runegate.exe", respondWith(200, content));
        Manifest m;
        m.Updater = UpdaterInfo{static_cast<std::int64_t>(content.size()), sha256Hex(content)};
        return m;
    }
    // Whether another launcher starting now would find the folder taken.
    bool folderTaken() const {
        auto other = FolderLock::tryAcquire(launcher.exeDir);
        return !other && other.error().is(errFolderLocked());
    }
};

// Each broken build ends up refused, with this launcher back in its place, holding the folder
// again, and the reason in the log.
TEST_F(HandoverTest, BrokenLaunchersAreRolledBack) {
    struct Row {
        const char* name;
        std::string bytes;
        std::chrono::milliseconds wait;
        std::string reason;  // in the log and the error
    };
    // A hang is told by the wait running out, however long it is: a short one keeps the test short.
    const std::vector<Row> rows = {
        {"exits at once", programBytes("broken_exits.exe"), std::chrono::minutes(2), "ended with exit code 3 "},
        // The code is the system's: 0xC0000005 on Windows; Wine's debugger ends a crashed program with 0.
        {"crashes", programBytes("broken_crashes.exe"), std::chrono::minutes(2), "ended with exit code "},
        {"hangs without a window", programBytes("broken_hangs.exe"), std::chrono::seconds(2),
         "showed no working window within 2 s and was ended"},
        {"not a program", "verified, but not a program", std::chrono::minutes(2), "can't be started ("},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_FALSE(row.bytes.empty());
        writeFile(launcher.exePath, ownLauncher);
        launcher.handoverWait = row.wait;

        Status handedOver = selfUpdate(offering(row.bytes));
        ASSERT_FALSE(handedOver);
        EXPECT_TRUE(handedOver.error().is(errNewLauncherFailed())) << handedOver.error().text();
        EXPECT_NE(handedOver.error().text().find(row.reason), std::string::npos) << handedOver.error().text();
        EXPECT_EQ(readFile(launcher.exePath), ownLauncher);
        EXPECT_FALSE(exists(oldExePath()));
        EXPECT_FALSE(exists(launcher.exePath + ".new"));  // the refused build is gone, its process too
        EXPECT_TRUE(launcherRefused(sha256Hex(row.bytes)));
        EXPECT_FALSE(launcherRefused(sha256Hex(ownLauncher)));
        EXPECT_TRUE(launcher.folderLock.held());
        EXPECT_TRUE(folderTaken());
        EXPECT_NE(readFile(logPath()).find("self-update: the new launcher " + row.reason), std::string::npos);
    }
    EXPECT_EQ(closes(), 0);
}

// The swap done by hand, with the previous launcher's file held so that it can't be renamed
// back: the build stays in place rather than leaving no launcher, and the player is not told
// that the previous one is back.
TEST_F(HandoverTest, APreviousLauncherThatCantBePutBackIsNotClaimed) {
    const std::string broken = programBytes("broken_exits.exe");
    ASSERT_FALSE(broken.empty());
    writeFile(oldExePath(), ownLauncher);
    writeFile(launcher.exePath, broken);
    HeldOpen held(oldExePath());
    ASSERT_TRUE(held.holding());

    Status handedOver = handOver(sha256Hex(broken));
    ASSERT_FALSE(handedOver);
    EXPECT_FALSE(handedOver.error().is(errNewLauncherFailed())) << handedOver.error().text();
    EXPECT_NE(handedOver.error().text().find("can't be put back"), std::string::npos) << handedOver.error().text();
    EXPECT_EQ(readFile(launcher.exePath), broken);
    EXPECT_EQ(readFile(oldExePath()), ownLauncher);
    EXPECT_FALSE(exists(launcher.exePath + ".new"));
    EXPECT_TRUE(launcher.folderLock.held());
    EXPECT_EQ(closes(), 0);
}

// A launcher started while the new one ran has the folder: this one doesn't wait for it (past
// the folder's usual wait) or update beside it, but closes, with the files put back.
TEST_F(HandoverTest, ALauncherThatTookTheFolderMeanwhileKeepsIt) {
    const std::string hangs = programBytes("broken_hangs.exe");
    ASSERT_FALSE(hangs.empty());
    HANDLE cue = CreateEventW(nullptr, TRUE, FALSE, L"RunegateBrokenHangsEnd");
    ASSERT_NE(cue, nullptr);
    launcher.handoverWait = std::chrono::minutes(2);
    Result<FolderLock> other = fail("not taken");
    std::thread another([&] {
        // Free only once the self-update let go of it; then the new build may end.
        other = FolderLock::acquire(Context::background().withTimeout(std::chrono::minutes(1)), launcher.exeDir);
        SetEvent(cue);
    });

    Status handedOver = selfUpdate(offering(hangs));
    another.join();
    CloseHandle(cue);
    ASSERT_TRUE(other) << other.error().text();
    EXPECT_TRUE(handedOver) << handedOver.error().text();
    EXPECT_EQ(closes(), 1);
    EXPECT_FALSE(launcher.folderLock.held());
    EXPECT_EQ(readFile(launcher.exePath), ownLauncher);
    EXPECT_FALSE(exists(oldExePath()));
    EXPECT_TRUE(launcherRefused(sha256Hex(hangs)));
    const std::string log = readFile(logPath());
    EXPECT_NE(log.find("the new launcher ended with exit code 4 before its window was up"), std::string::npos);
    EXPECT_NE(log.find("another launcher took the game folder meanwhile; this one closes"), std::string::npos);
}

TEST_F(HandoverTest, AWorkingLauncherTakesOverTheFolder) {
    const std::string probe = probeBytes();
    ASSERT_FALSE(probe.empty());
    ProbeListener listener;
    ASSERT_TRUE(selfUpdate(offering(probe)));
    ASSERT_TRUE(listener.wait(launcher.exeDir));
    EXPECT_EQ(closes(), 1);
    EXPECT_EQ(readFile(launcher.exePath), probe);
    EXPECT_FALSE(launcher.folderLock.held());
    EXPECT_FALSE(folderTaken()) << "the new launcher waits for the folder before it opens its window";
    EXPECT_FALSE(exists(joinPath(launcher.exeDir, refusedFileName)));
    EXPECT_NE(readFile(logPath()).find("self-update: the new launcher is up; this one closes"), std::string::npos);
}

// Whether this process can make a window: ctest runs Wine without a display; the end-to-end
// runs (and these tests under xvfb-run) have one.
bool windowsCanBeMade() {
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, GetModuleHandleW(nullptr),
                                  nullptr);
    if (window == nullptr) return false;
    DestroyWindow(window);
    return true;
}

// Closes the older build's window as a player would, and waits until its process has gone
// and let go of its file. False when there is no such window.
bool closeOlderLauncher() {
    HWND window = FindWindowW(L"RunegateOlderLauncher", nullptr);
    if (window == nullptr) return false;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    PostMessageW(window, WM_CLOSE, 0, 0);
    if (process == nullptr) return false;
    const bool ended = WaitForSingleObject(process, 60000) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

// A build from before the sign of life sets no event: the operator who rolls a broken
// launcher back offers one. It is taken once its window is up and its message loop waits
// for input, as the new launcher would be on its event.
TEST_F(HandoverTest, AnOlderLauncherWithoutTheEventIsTakenByItsWindow) {
    if (!windowsCanBeMade()) GTEST_SKIP() << "no window can be made here (no display)";
    const std::string older = programBytes("older_launcher.exe");
    ASSERT_FALSE(older.empty());
    launcher.handoverWait = std::chrono::minutes(2);

    Status handedOver = selfUpdate(offering(older));
    const bool closed = closeOlderLauncher();
    ASSERT_TRUE(handedOver) << handedOver.error().text();
    EXPECT_TRUE(closed) << "the older build's window was not up when the hand-over ended";
    EXPECT_EQ(closes(), 1);
    EXPECT_EQ(readFile(launcher.exePath), older);
    EXPECT_FALSE(launcher.folderLock.held());
    EXPECT_FALSE(exists(joinPath(launcher.exeDir, refusedFileName)));
    const std::string log = readFile(logPath());
    EXPECT_NE(log.find("self-update: the new launcher shows its window and takes input, but sets no event"),
              std::string::npos);
    EXPECT_NE(log.find("self-update: the new launcher is up; this one closes"), std::string::npos);
}

// Without the event, a window counts only when it is the launcher's own and shown: a message
// box saying the build can't start, or a window never shown, is rolled back like a hang.
TEST_F(HandoverTest, WithoutTheEventAMessageBoxOrAHiddenWindowIsRolledBack) {
    if (!windowsCanBeMade()) GTEST_SKIP() << "no window can be made here (no display)";
    HANDLE up = CreateEventW(nullptr, TRUE, FALSE, L"RunegateBrokenWindowUp");
    ASSERT_NE(up, nullptr);
    // Long enough for Wine to start the build and show its window well within it; the row
    // checks that the window was there, so that the wait running out first can't pass it.
    launcher.handoverWait = std::chrono::seconds(10);
    for (const char* name : {"broken_hidden_window.exe", "broken_message_box.exe"}) {
        SCOPED_TRACE(name);
        const std::string bytes = programBytes(name);
        ASSERT_FALSE(bytes.empty());
        writeFile(launcher.exePath, ownLauncher);
        ResetEvent(up);

        Status handedOver = selfUpdate(offering(bytes));
        EXPECT_EQ(WaitForSingleObject(up, 0), WAIT_OBJECT_0) << "the build's window never came up";
        ASSERT_FALSE(handedOver);
        EXPECT_TRUE(handedOver.error().is(errNewLauncherFailed())) << handedOver.error().text();
        EXPECT_NE(handedOver.error().text().find("showed no working window within 10 s and was ended"),
                  std::string::npos)
            << handedOver.error().text();
        EXPECT_EQ(readFile(launcher.exePath), ownLauncher);
        EXPECT_TRUE(launcherRefused(sha256Hex(bytes)));
        EXPECT_TRUE(launcher.folderLock.held());
    }
    CloseHandle(up);
    EXPECT_EQ(closes(), 0);
}

TEST_F(HandoverTest, OnlyTheLastRefusedBuildIsRemembered) {
    EXPECT_FALSE(launcherRefused(sha256Hex("a")));
    ASSERT_TRUE(refuseLauncher(sha256Hex("a")));
    EXPECT_TRUE(launcherRefused(sha256Hex("a")));
    ASSERT_TRUE(refuseLauncher(sha256Hex("b")));
    EXPECT_FALSE(launcherRefused(sha256Hex("a")));
    EXPECT_TRUE(launcherRefused(sha256Hex("b")));
    EXPECT_FALSE(launcherRefused(""));
    // Written by hand (a line end of Windows' own, or a file that is not ours) it still reads so.
    writeFile(joinPath(launcher.exeDir, refusedFileName), sha256Hex("c") + "\r\n");
    EXPECT_TRUE(launcherRefused(sha256Hex("c")));
    writeFile(joinPath(launcher.exeDir, refusedFileName), std::string(4096, 'x'));
    EXPECT_FALSE(launcherRefused(std::string(4096, 'x')));
}

}  // namespace
}  // namespace runegate
