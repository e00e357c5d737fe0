#pragma once
// The launcher's one window: borderless, 960 x 560, painted entirely from the canvas.

namespace runegate {

// Registers the class, makes the canvas and fonts, creates the window centred on the
// primary screen, sets hwnd, shows it and paints it once. Called once by start-up before
// any background task starts.
void createWindow();

}  // namespace runegate
