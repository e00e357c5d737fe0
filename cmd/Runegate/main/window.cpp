/*
 * Builds the launcher's window: loads cursors and icon, registers the window class, prepares the
 * drawing resources, then creates and shows the window. It belongs on the thread that runs the
 * message loop, because Windows delivers a window's messages to the thread that created it.
 */
#include "cmd/Runegate/main/window.h"

#include "cmd/Runegate/main/canvas.h"
#include "cmd/Runegate/main/fonts.h"
#include "cmd/Runegate/main/ui_state.h"
#include "cmd/Runegate/main/wnd_proc.h"

namespace runegate {

namespace {

constexpr const wchar_t* className = L"KestranaUpdater";

}  // namespace

void createWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    arrowCursor = LoadCursorW(nullptr, IDC_ARROW);
    handCursor = LoadCursorW(nullptr, IDC_HAND);
    HICON icon = makeIcon();

    WNDCLASSEXW wndClassEx{.cbSize = sizeof(WNDCLASSEXW), .style = CS_DROPSHADOW, .lpfnWndProc = wndProc,
                           .cbClsExtra = 0, .cbWndExtra = 0, .hInstance = instance, .hIcon = icon,
                           .hCursor = arrowCursor, .hbrBackground = nullptr, .lpszMenuName = nullptr,
                           .lpszClassName = className, .hIconSm = icon};
    RegisterClassExW(&wndClassEx);

    // These must be ready before the window is shown, since UpdateWindow sends WM_PAINT straight
    // to the window procedure.
    loadBackground();
    makeFonts();
    makeCanvas();

    // Centred on the primary screen; a screen smaller than the window gives negative places.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // A popup window without caption or border has a client area as large as the window, so the
    // canvas size fits without adding a frame.
    hwnd = CreateWindowExW(WS_EX_APPWINDOW, className, L"Kestrana Updater", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                           (screenWidth - canvasWidth) / 2, (screenHeight - canvasHeight) / 2, canvasWidth,
                           canvasHeight, nullptr, nullptr, instance, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    UpdateWindow(hwnd);  // the first picture, at once
}

}  // namespace runegate
