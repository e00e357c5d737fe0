#include "cmd/Runegate/window/window.h"

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/window/canvas.h"
#include "cmd/Runegate/window/fonts.h"
#include "cmd/Runegate/window/picture.h"
#include "cmd/Runegate/window/wnd_proc.h"
#include "core/platform/utf16.h"

namespace runegate {

const wchar_t* const windowClassName = L"KestranaUpdater";

Status createWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    arrowCursor = LoadCursorW(nullptr, IDC_ARROW);
    handCursor = LoadCursorW(nullptr, IDC_HAND);
    HICON icon = makeIcon();

    WNDCLASSEXW wndClassEx{.cbSize = sizeof(WNDCLASSEXW), .style = CS_DROPSHADOW, .lpfnWndProc = wndProc,
                           .cbClsExtra = 0, .cbWndExtra = 0, .hInstance = instance, .hIcon = icon,
                           .hCursor = arrowCursor, .hbrBackground = nullptr, .lpszMenuName = nullptr,
                           .lpszClassName = windowClassName, .hIconSm = icon};
    if (!RegisterClassExW(&wndClassEx)) return fail(windowsErrorText(GetLastError()));

    loadBackground();
    makeFonts();
    makeCanvas();

    // Centred on the primary screen; a screen smaller than the window gives negative places.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    launcher.window = CreateWindowExW(WS_EX_APPWINDOW, windowClassName, L"Kestrana Updater", WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX,
                           (screenWidth - canvasWidth) / 2, (screenHeight - canvasHeight) / 2, canvasWidth,
                           canvasHeight, nullptr, nullptr, instance, nullptr);
    if (launcher.window == nullptr) return fail(windowsErrorText(GetLastError()));
    ShowWindow(launcher.window, SW_SHOW);
    UpdateWindow(launcher.window);  // the first picture, at once
    return {};
}

}  // namespace runegate
