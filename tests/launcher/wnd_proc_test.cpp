// The window procedure's handling of the pointer: hover, press, click and cursor. The
// messages are handed to it directly; the fixture's window handle is not a real window, so
// the repaints it asks for go nowhere, and a click on close shows as a posted WM_CLOSE.

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/window/wnd_proc.h"
#include "launcher_fixture.h"

namespace runegate::testing {
namespace {

class WndProcTest : public LauncherTest {
protected:
    void SetUp() override {
        LauncherTest::SetUp();
        arrowCursor = LoadCursorW(nullptr, IDC_ARROW);
        handCursor = LoadCursorW(nullptr, IDC_HAND);
    }

    void send(UINT message, int x, int y) {
        wndProc(fakeWindow, message, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    }

    std::int64_t hover() {
        std::lock_guard lock(uiState.mu);
        return uiState.hover;
    }
    std::int64_t pressed() {
        std::lock_guard lock(uiState.mu);
        return uiState.pressed;
    }
};

TEST_F(WndProcTest, HoverFollowsThePointer) {
    struct Row {
        int x, y;
        std::int64_t expected;
    };
    const std::vector<Row> rows = {
        {930, 20, 0}, {900, 20, 1}, {800, 340, 2}, {800, 341, 2}, {100, 100, -1}, {-5, 20, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "(" << row.x << ", " << row.y << ")");
        send(WM_MOUSEMOVE, row.x, row.y);
        EXPECT_EQ(hover(), row.expected);
    }
    send(WM_MOUSEMOVE, 930, 20);
    wndProc(fakeWindow, WM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(hover(), -1) << "leaving the window";
}

TEST_F(WndProcTest, ClickIsPressAndReleaseOverTheSameUsableButton) {
    struct Row {
        const char* name;
        int downX, downY, upX, upY;
        int closes;
    };
    const std::vector<Row> rows = {
        {"on close", 930, 20, 931, 21, 1},
        {"down on close, up on minimise", 930, 20, 900, 20, 0},
        {"down on close, up outside the window", 930, 20, 1200, -40, 0},
        {"down on the background, up on close", 100, 100, 930, 20, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = posted(WM_CLOSE);
        send(WM_LBUTTONDOWN, row.downX, row.downY);
        send(WM_LBUTTONUP, row.upX, row.upY);
        EXPECT_EQ(pressed(), -1);
        EXPECT_EQ(posted(WM_CLOSE) - before, row.closes);
    }
}

TEST_F(WndProcTest, PressShowsOnAnyButtonButADisabledOneDoesNotClick) {
    // FULL CHECK without an update address is disabled; its action would start a run.
    send(WM_LBUTTONDOWN, 800, 400);
    EXPECT_EQ(pressed(), 4);
    send(WM_LBUTTONUP, 800, 400);
    EXPECT_EQ(pressed(), -1);
    EXPECT_EQ(tasksStarted(), 0);
}

TEST_F(WndProcTest, PressOnTheBackgroundPressesNothing) {
    send(WM_LBUTTONDOWN, 300, 150);
    EXPECT_EQ(pressed(), -1);
}

TEST_F(WndProcTest, CursorIsTheHandOverAUsableButton) {
    struct Row {
        const char* name;
        std::int64_t hover;
        const char* website;
        bool hand;
    };
    const std::vector<Row> rows = {
        {"nothing", -1, "https://example.org", false},
        {"close", 0, "", true},
        {"minimise", 1, "", true},
        {"website without address", 2, "", false},
        {"website", 2, "https://example.org", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        {
            std::lock_guard lock(uiState.mu);
            uiState.hover = row.hover;
            uiState.settings.WebsiteURL = row.website;
        }
        SetCursor(nullptr);
        EXPECT_EQ(wndProc(fakeWindow, WM_SETCURSOR, 0, HTCLIENT), 1);
        EXPECT_EQ(GetCursor(), row.hand ? handCursor : arrowCursor);
    }
}

}  // namespace
}  // namespace runegate::testing
