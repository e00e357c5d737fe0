// A launcher build that makes its window and runs its message loop but never shows the
// window: a start-up that stops before ShowWindow. With the window made it sets the event
// RunegateBrokenWindowUp when a test made it.

#include <windows.h>

int main() {
    HWND window = CreateWindowExW(0, L"STATIC", L"Runegate", WS_OVERLAPPEDWINDOW, 100, 100, 480, 240, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return 2;
    if (HANDLE up = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"RunegateBrokenWindowUp")) {
        SetEvent(up);
        CloseHandle(up);
    }
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}
