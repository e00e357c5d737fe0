// The window's handling of the pointer: hover, press, click and cursor. The messages are
// handed to the window's object directly; the fixture's window handle is not a real window,
// so the repaints it asks for go nowhere, and a click on close shows as a request to close.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/window/buttons.h"
#include "cmd/Runegate/window/launcher_window.h"
#include "launcher_fixture.h"

namespace runegate::testing {
namespace {

class WndProcTest : public LauncherTest {
protected:
    LauncherWindow window;
    const HCURSOR arrowCursor = LoadCursorW(nullptr, IDC_ARROW);
    const HCURSOR handCursor = LoadCursorW(nullptr, IDC_HAND);

    LRESULT send(UINT message, int x, int y) {
        return window.handle(fakeWindow, message, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    }
    // What another thread posted, taken as the window takes it.
    void takePosted() { window.handle(fakeWindow, WM_APP, 0, 0); }

    std::int64_t hover() const { return window.state().hover; }
    std::int64_t pressed() const { return window.state().pressed; }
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
    window.handle(fakeWindow, WM_MOUSELEAVE, 0, 0);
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
        const int before = closes();
        send(WM_LBUTTONDOWN, row.downX, row.downY);
        send(WM_LBUTTONUP, row.upX, row.upY);
        EXPECT_EQ(pressed(), -1);
        EXPECT_EQ(closes() - before, row.closes);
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
        postChange([&row](UiState& s) { s.settings.WebsiteURL = row.website; }, false);
        takePosted();
        // The pointer onto the button, or off every button.
        const POINT at = row.hover == -1 ? POINT{100, 100} : POINT{buttons[row.hover].at.L, buttons[row.hover].at.T};
        send(WM_MOUSEMOVE, at.x, at.y);
        ASSERT_EQ(hover(), row.hover);
        SetCursor(nullptr);
        EXPECT_EQ(window.handle(fakeWindow, WM_SETCURSOR, 0, HTCLIENT), 1);
        EXPECT_EQ(GetCursor(), row.hand ? handCursor : arrowCursor);
    }
}

TEST_F(WndProcTest, ASecondClickOnFullCheckFindsTheRunBusy) {
    launcher.updateURL = "http://127.0.0.1:1/";  // nothing listens: the run ends soon
    for (int click = 0; click < 2; ++click) {
        send(WM_LBUTTONDOWN, 800, 400);
        send(WM_LBUTTONUP, 800, 400);
    }
    EXPECT_TRUE(window.state().busy);
    EXPECT_EQ(tasksStarted(), 1);
    joinTasks();
    takePosted();
    EXPECT_FALSE(window.state().busy) << "the run has ended";
}

TEST_F(WndProcTest, WhatOtherThreadsPostShowsOnlyOnceTheWindowTakesIt) {
    std::jthread worker([] { setStatus("Connecting to update server...", false); });
    worker.join();
    EXPECT_EQ(window.state().status, "Starting...");
    takePosted();
    EXPECT_EQ(window.state().status, "Connecting to update server...");
}

}  // namespace
}  // namespace runegate::testing
