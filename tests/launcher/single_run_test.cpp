#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "cmd/Runegate/app/single_run.h"
#include "cmd/Runegate/win32/bring_forward.h"
#include "cmd/Runegate/window/window.h"
#include "support/temp_dir.h"

namespace runegate {
namespace {

using namespace std::chrono_literals;
using namespace testing;

TEST(SingleRunTest, SecondLauncherFindsTheFolderTaken) {
    TempDir game;
    auto first = claimGameFolder(game.path(), false);
    ASSERT_TRUE(first) << first.error().text();

    // Started by a self-update or not, a launcher that finds the folder held (past its wait)
    // is told the same thing.
    for (bool updated : {false, true}) {
        SCOPED_TRACE(updated ? "--updated" : "plain start");
        auto second = claimGameFolder(game.path(), updated, 200ms);
        ASSERT_FALSE(second);
        EXPECT_TRUE(second.error().is(errFolderLocked())) << second.error().text();
    }

    // The new launcher of a self-update takes over once the old one has ended.
    Result<FolderLock> successor = fail("not run");
    std::thread start([&] { successor = claimGameFolder(game.path(), true); });
    first->release();
    start.join();
    EXPECT_TRUE(successor) << successor.error().text();
}

// A minimised window of the launcher's class, owned by this process.
class OtherLauncherWindow {
public:
    OtherLauncherWindow() {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = windowClassName;
        RegisterClassExW(&wc);
        hwnd = CreateWindowExW(0, windowClassName, L"other launcher", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                               wc.hInstance, nullptr);
        if (hwnd != nullptr) ShowWindow(hwnd, SW_SHOWMINIMIZED);
    }
    ~OtherLauncherWindow() {
        if (hwnd != nullptr) DestroyWindow(hwnd);
        UnregisterClassW(windowClassName, GetModuleHandleW(nullptr));
    }
    HWND hwnd = nullptr;
};

TEST(SingleRunTest, RunningLauncherWindowComesForwardRestored) {
    OtherLauncherWindow other;
    // ctest runs Wine without a display; the end-to-end runs (and this test under xvfb-run) have one.
    if (other.hwnd == nullptr) GTEST_SKIP() << "no window can be made here (no display)";
    ASSERT_TRUE(IsIconic(other.hwnd));

    // Only the window of the process on record counts.
    EXPECT_FALSE(bringForward(windowClassName, GetCurrentProcessId() + 4));
    EXPECT_TRUE(IsIconic(other.hwnd));

    TempDir game;
    auto held = FolderLock::tryAcquire(game.path());  // records this process as the holder
    ASSERT_TRUE(held) << held.error().text();
    EXPECT_TRUE(showRunningLauncher(game.path(), windowClassName));
    EXPECT_FALSE(IsIconic(other.hwnd));
}

}  // namespace
}  // namespace runegate
