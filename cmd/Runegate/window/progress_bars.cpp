/*
 * Draws the progress strip at fixed canvas coordinates from the UiState it is given. progressArea
 * chooses what to show, and bar layers track, frame and gradient. The percentage is drawn after
 * its bar, or the bar would cover it.
 */
#include "cmd/Runegate/window/progress_bars.h"

#include <string>

#include "cmd/Runegate/window/compose.h"
#include "cmd/Runegate/window/draw.h"
#include "cmd/Runegate/window/theme.h"

namespace runegate {

void progressArea(Canvas& canvas, const UiState& state) {
    if (state.showProgress) {
        text(canvas, state.fileName, 30, 472, 710, 488, "small", alignLeftPathCut, theme::muted);
        bar(canvas, 30, 490, 710, 498, state.fileFrac);
        bar(canvas, 30, 504, 710, 518, state.totalFrac);
        // The cast cuts off, so 0.999 still reads 99% and 100% waits for a fraction of 1.
        const int percent = static_cast<int>(100 * state.totalFrac);
        text(canvas, std::to_string(percent) + "%", 30, 503, 710, 519, "small", alignCentre, theme::light);
        // Under the overall bar's right end, on the version text's line.
        text(canvas, state.speed, 400, 530, 710, 548, "small", alignRight, theme::muted);
    } else if (state.canPlay) {
        bar(canvas, 30, 504, 710, 518, 1.0);
        text(canvas, "100%", 30, 503, 710, 519, "small", alignCentre, {30, 22, 8});
    }
}

void bar(Canvas& canvas, int left, int top, int right, int bottom, double fraction) {
    fill(canvas, left, top, right, bottom, 230, {20, 16, 10});
    frame(canvas, left, top, right, bottom, 255, theme::bronze);
    // The frame takes one pixel at each end: a 680-pixel bar has 678 inside, and half of that
    // fills 339.
    const int filled = static_cast<int>((right - left - 2) * fraction);
    if (filled > 0) vgrad(canvas, left + 1, top + 1, left + 1 + filled, bottom - 1, {250, 214, 120}, {176, 128, 40});
}

}  // namespace runegate
