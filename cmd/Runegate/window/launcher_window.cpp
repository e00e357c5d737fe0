#include "cmd/Runegate/window/launcher_window.h"

#include "cmd/Runegate/app/actions.h"
#include "cmd/Runegate/win32/device_context.h"
#include "cmd/Runegate/window/buttons.h"
#include "cmd/Runegate/window/compose.h"
#include "cmd/Runegate/window/picture.h"

namespace runegate {

namespace {

// The whole client area, not erased: the paint covers every pixel.
void invalidate(HWND window) { InvalidateRect(window, nullptr, FALSE); }

}  // namespace

LauncherWindow::LauncherWindow()
    : arrowCursor_(LoadCursorW(nullptr, IDC_ARROW)), handCursor_(LoadCursorW(nullptr, IDC_HAND)) {
    canvas_.background = backgroundPicture();
}

LRESULT LauncherWindow::handle(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: applyPostedChanges(state_); return 0;  // start-up's, before the first paint
        case WM_DESTROY: PostQuitMessage(0); return 0;
        case WM_PAINT: paint(window); return 0;
        case WM_CLOSE: DestroyWindow(window); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_SETCURSOR: setCursor(); return 1;
        case WM_MOUSEMOVE: mouseMove(window, lParam); return 0;
        case WM_LBUTTONDOWN: buttonDown(window, lParam); return 0;
        case WM_LBUTTONUP: buttonUp(window, lParam); return 0;
        case WM_MOUSELEAVE: mouseLeave(window); return 0;
        case WM_APP: takePosted(window); return 0;  // another thread posted changes
        default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

void LauncherWindow::paint(HWND window) {
    PaintDC dc(window);
    render(canvas_, state_);
    BitBlt(dc.get(), 0, 0, canvasWidth, canvasHeight, canvas_.dc(), 0, 0, SRCCOPY);
}

void LauncherWindow::setCursor() {
    SetCursor(btnEnabled(state_.hover, state_) ? handCursor_ : arrowCursor_);
}

void LauncherWindow::mouseMove(HWND window, LPARAM lParam) {
    POINT point = mousePoint(lParam);
    int index = hitButton(point.x, point.y);
    if (index != state_.hover) {
        state_.hover = index;
        invalidate(window);
    }
    // Asked again on every move: Windows drops the request once it has reported a leave.
    TRACKMOUSEEVENT trackMouseEventS{.cbSize = sizeof(TRACKMOUSEEVENT), .dwFlags = TME_LEAVE,
                                     .hwndTrack = window, .dwHoverTime = 0};
    TrackMouseEvent(&trackMouseEventS);
}

void LauncherWindow::buttonDown(HWND window, LPARAM lParam) {
    POINT point = mousePoint(lParam);
    int index = hitButton(point.x, point.y);
    if (index == -1) {
        // Off the buttons the window is dragged: Windows moves it until the button is up.
        ReleaseCapture();
        SendMessageW(window, WM_NCLBUTTONDOWN, HTCAPTION, 0);
        return;
    }
    state_.pressed = index;  // a disabled button shows the press too, but won't click
    SetCapture(window);
    invalidate(window);
}

// A click is a press and a release over the same usable button.
void LauncherWindow::buttonUp(HWND window, LPARAM lParam) {
    ReleaseCapture();
    POINT point = mousePoint(lParam);
    int index = hitButton(point.x, point.y);
    const std::int64_t was = state_.pressed;
    state_.pressed = -1;
    invalidate(window);
    if (index == was && btnEnabled(index, state_)) {
        click(index, state_);
        applyPostedChanges(state_);  // what the action posted holds for the next click already
    }
}

void LauncherWindow::mouseLeave(HWND window) {
    state_.hover = -1;
    invalidate(window);
}

void LauncherWindow::takePosted(HWND window) {
    applyPostedChanges(state_);
    invalidate(window);
}

}  // namespace runegate
