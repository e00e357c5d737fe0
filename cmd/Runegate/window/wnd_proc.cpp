#include "cmd/Runegate/window/wnd_proc.h"

#include <mutex>

#include "cmd/Runegate/app/actions.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/win32/device_context.h"
#include "cmd/Runegate/window/buttons.h"
#include "cmd/Runegate/window/canvas.h"
#include "cmd/Runegate/window/compose.h"

namespace runegate {

HCURSOR arrowCursor = nullptr;
HCURSOR handCursor = nullptr;

namespace {

// The whole client area, not erased: the paint covers every pixel.
void invalidate(HWND window) { InvalidateRect(window, nullptr, FALSE); }

void paint(HWND window) {
    PaintDC dc(window);
    render();
    BitBlt(dc.get(), 0, 0, canvasWidth, canvasHeight, memDC, 0, 0, SRCCOPY);
}

void setCursor() {
    bool enabled;
    {
        std::lock_guard lock(uiState.mu);
        enabled = btnEnabled(uiState.hover);
    }
    SetCursor(enabled ? handCursor : arrowCursor);
}

void mouseMove(HWND window, LPARAM lParam) {
    POINT point = mousePoint(lParam);
    int index = hitButton(point.x, point.y);
    std::int64_t old;
    {
        std::lock_guard lock(uiState.mu);
        old = uiState.hover;
        uiState.hover = index;
    }
    if (index != old) invalidate(window);
    // Asked again on every move: Windows drops the request once it has reported a leave.
    TRACKMOUSEEVENT trackMouseEventS{.cbSize = sizeof(TRACKMOUSEEVENT), .dwFlags = TME_LEAVE,
                                     .hwndTrack = window, .dwHoverTime = 0};
    TrackMouseEvent(&trackMouseEventS);
}

void buttonDown(HWND window, LPARAM lParam) {
    POINT point = mousePoint(lParam);
    int index = hitButton(point.x, point.y);
    if (index == -1) {
        // Off the buttons the window is dragged: Windows moves it until the button is up.
        ReleaseCapture();
        SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return;
    }
    {
        std::lock_guard lock(uiState.mu);
        uiState.pressed = index;  // a disabled button shows the press too, but won't click
    }
    SetCapture(window);
    invalidate(window);
}

// A click is a press and a release over the same usable button.
void buttonUp(HWND window, LPARAM lParam) {
    ReleaseCapture();
    POINT point = mousePoint(lParam);
    int index = hitButton(point.x, point.y);
    std::int64_t was;
    bool enabled;
    {
        std::lock_guard lock(uiState.mu);
        was = uiState.pressed;
        uiState.pressed = -1;
        enabled = btnEnabled(index);
    }
    invalidate(window);
    if (index == was && enabled) click(index);
}

void mouseLeave(HWND window) {
    {
        std::lock_guard lock(uiState.mu);
        uiState.hover = -1;
    }
    invalidate(window);
}

}  // namespace

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_PAINT: paint(window); return 0;
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_SETCURSOR: setCursor(); return 1;
        case WM_MOUSEMOVE: mouseMove(window, lParam); return 0;
        case WM_LBUTTONDOWN: buttonDown(window, lParam); return 0;
        case WM_LBUTTONUP: buttonUp(window, lParam); return 0;
        case WM_MOUSELEAVE: mouseLeave(window); return 0;
        case WM_APP: invalidate(window); return 0;  // a background task changed uiState
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace runegate
