/*
 * Draws a progress bar: dark ground, bronze frame, and a gradient over the finished share.
 */
#include "cmd/Runegate/main/compose.h"
#include "cmd/Runegate/main/compose_theme.h"
#include "cmd/Runegate/main/draw.h"

namespace runegate {

void bar(int left, int top, int right, int bottom, double fraction) {
    fill(left, top, right, bottom, 230, {20, 16, 10});
    frame(left, top, right, bottom, 255, theme::bronze);
    // The frame takes a pixel on each side: from 30 to 710 leaves 678, so 0.5 fills 339.
    const int filled = static_cast<int>((right - left - 2) * fraction);
    if (filled > 0) vgrad(left + 1, top + 1, left + 1 + filled, bottom - 1, {250, 214, 120}, {176, 128, 40});
}

}  // namespace runegate
