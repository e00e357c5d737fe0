// A launcher build that can't open its window and says so in a message box, which waits for
// the player: a window that takes input, but not one that shows the launcher works. Once the
// box is up it sets the event RunegateBrokenWindowUp when a test made it, so that the test
// knows the box was there to be seen.

#include <windows.h>

namespace {

LRESULT CALLBACK onWindowEvent(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        if (HANDLE up = OpenEventW(EVENT_MODIFY_STATE, FALSE, L"RunegateBrokenWindowUp")) {
            SetEvent(up);
            CloseHandle(up);
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

}  // namespace

int main() {
    SetWindowsHookExW(WH_CBT, onWindowEvent, nullptr, GetCurrentThreadId());
    MessageBoxW(nullptr, L"Runegate could not open its window.", L"Runegate", MB_OK | MB_ICONERROR);
    return 5;
}
