#pragma once
// The launcher's window as one object: what it shows (the one UiState, which only the window
// thread touches), how it draws (canvas, fonts, background) and its cursors, and how it
// answers its messages.

#include <windows.h>

#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/window/canvas.h"

namespace runegate {

class LauncherWindow {
public:
    // The system's arrow and hand cursors, a fresh canvas with the background picture.
    LauncherWindow();
    LauncherWindow(const LauncherWindow&) = delete;
    LauncherWindow& operator=(const LauncherWindow&) = delete;

    // One message to the window; the window procedure hands each one here.
    LRESULT handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    const UiState& state() const { return state_; }
    HCURSOR arrowCursor() const { return arrowCursor_; }

private:
    void paint(HWND window);
    void setCursor();
    void mouseMove(HWND window, LPARAM lParam);
    void buttonDown(HWND window, LPARAM lParam);
    void buttonUp(HWND window, LPARAM lParam);
    void mouseLeave(HWND window);
    void takePosted(HWND window);

    UiState state_;
    Canvas canvas_;
    HCURSOR arrowCursor_;
    HCURSOR handCursor_;
};

}  // namespace runegate
