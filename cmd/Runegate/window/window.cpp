#include "cmd/Runegate/window/window.h"

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/window/picture.h"
#include "core/platform/utf16.h"

namespace runegate {

const wchar_t* const windowClassName = L"KestranaUpdater";

namespace {

// Hands each message to the window's object, which creation passes along and the window
// keeps from its first message on.
LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* owner = reinterpret_cast<LauncherWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (owner == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    return owner->handle(window, message, wParam, lParam);
}

// What the rest of the launcher may ask of the window; posting never waits for it.
WindowCalls callsFor(HWND window) {
    return {
        .repaint = [window] { PostMessageW(window, WM_APP, 0, 0); },
        .close = [window] { PostMessageW(window, WM_CLOSE, 0, 0); },
        .minimize = [window] { ShowWindow(window, SW_MINIMIZE); },
    };
}

}  // namespace

Result<std::unique_ptr<LauncherWindow>> createWindow() {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    auto owner = std::make_unique<LauncherWindow>();
    HICON icon = makeIcon();

    WNDCLASSEXW wndClassEx{.cbSize = sizeof(WNDCLASSEXW), .style = CS_DROPSHADOW, .lpfnWndProc = windowProcedure,
                           .cbClsExtra = 0, .cbWndExtra = 0, .hInstance = instance, .hIcon = icon,
                           .hCursor = owner->arrowCursor(), .hbrBackground = nullptr, .lpszMenuName = nullptr,
                           .lpszClassName = windowClassName, .hIconSm = icon};
    if (!RegisterClassExW(&wndClassEx)) return fail(windowsErrorText(GetLastError()));

    // Centred on the primary screen; a screen smaller than the window gives negative places.
    const int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    HWND window = CreateWindowExW(WS_EX_APPWINDOW, windowClassName, L"Kestrana Updater",
                                  WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX, (screenWidth - canvasWidth) / 2,
                                  (screenHeight - canvasHeight) / 2, canvasWidth, canvasHeight, nullptr, nullptr,
                                  instance, owner.get());
    if (window == nullptr) return fail(windowsErrorText(GetLastError()));
    launcher.window = callsFor(window);
    ShowWindow(window, SW_SHOW);
    UpdateWindow(window);  // the first picture, at once
    return owner;
}

}  // namespace runegate
