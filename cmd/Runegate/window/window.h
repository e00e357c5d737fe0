#pragma once
// The launcher's one window: borderless, 960 x 560, painted entirely from the canvas.

#include "core/platform/error.h"

namespace runegate {

// The window's class; another launcher finds this one's window by it.
extern const wchar_t* const windowClassName;

// Registers the class, makes the canvas and fonts, creates the window centred on the
// primary screen, sets launcher.window, shows it and paints it once. Called once by start-up
// before any background task starts. The error says why the window could not be made.
Status createWindow();

}  // namespace runegate
