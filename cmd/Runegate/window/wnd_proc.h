#pragma once
// The window procedure of the launcher's window and the cursors it sets.

#include <windows.h>

namespace runegate {

// Set once by window creation.
extern HCURSOR arrowCursor;
extern HCURSOR handCursor;

LRESULT CALLBACK wndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace runegate
