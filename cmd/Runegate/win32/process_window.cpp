#include "cmd/Runegate/win32/process_window.h"

#include <windows.h>

#include <cwchar>

namespace runegate {

namespace {

struct Search {
    DWORD processId;
    bool found = false;
};

// A message box (the system's dialog class) is how a launcher says that it can't start, so it
// is no sign that one works.
bool isMessageBox(HWND window) {
    wchar_t name[16] = {};
    return GetClassNameW(window, name, 16) > 0 && std::wcscmp(name, L"#32770") == 0;
}

BOOL CALLBACK visit(HWND window, LPARAM param) {
    auto& search = *reinterpret_cast<Search*>(param);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId || !IsWindowVisible(window) || isMessageBox(window)) return TRUE;
    search.found = true;
    return FALSE;  // found: stop
}

}  // namespace

bool showsWindow(std::uint32_t processId) {
    Search search{static_cast<DWORD>(processId)};
    EnumWindows(visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

}  // namespace runegate
