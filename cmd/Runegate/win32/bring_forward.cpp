#include "cmd/Runegate/win32/bring_forward.h"

#include <windows.h>

namespace runegate {

namespace {

// Another program's window of the same class (an older build, say) is not ours to raise.
HWND windowOf(const wchar_t* className, DWORD processId) {
    for (HWND w = FindWindowExW(nullptr, nullptr, className, nullptr); w != nullptr;
         w = FindWindowExW(nullptr, w, className, nullptr)) {
        DWORD owner = 0;
        GetWindowThreadProcessId(w, &owner);
        if (owner == processId) return w;
    }
    return nullptr;
}

}  // namespace

bool bringForward(const wchar_t* className, std::uint32_t processId) {
    HWND w = windowOf(className, processId);
    if (w == nullptr) return false;
    if (IsIconic(w)) ShowWindow(w, SW_RESTORE);
    // Allowed: this process was started by the user's own action just now.
    SetForegroundWindow(w);
    return true;
}

}  // namespace runegate
