#pragma once
// The launcher's one window: borderless, 960 x 560, painted entirely from the canvas.

#include <memory>

#include "cmd/Runegate/window/launcher_window.h"
#include "core/platform/error.h"

namespace runegate {

// The window's class; another launcher finds this one's window by it.
extern const wchar_t* const windowClassName;

// Registers the class, creates the window centred on the primary screen with what start-up
// posted already shown, sets launcher.window's calls, shows it and paints it once. Called
// once by start-up before any background task starts. The object owns everything the window
// uses and must outlive the message loop. The error says why the window could not be made.
Result<std::unique_ptr<LauncherWindow>> createWindow();

}  // namespace runegate
