#pragma once
// Which button lies under a point of the window.

#include <windows.h>

namespace runegate {

// The first button whose rectangle holds (x, y), or -1.
int hitButton(int x, int y);

// The point of a mouse message: x in the low 16 bits of lParam, y in the next 16, each a
// signed 16-bit number (negative left of or above the window while the mouse is captured).
POINT mousePoint(LPARAM lParam);

}  // namespace runegate
