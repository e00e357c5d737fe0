#include "cmd/Runegate/window/buttons.h"

#include <windowsx.h>

namespace runegate {

int hitButton(int x, int y) {
    for (int i = 0; i < buttonCount; ++i) {
        if (buttons[i].at.has(x, y)) return i;
    }
    return -1;
}

POINT mousePoint(LPARAM lParam) {
    return {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
}

}  // namespace runegate
