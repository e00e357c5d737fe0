#pragma once
// The last step of a self-update: the new launcher, already in place as the launcher's file,
// is started and must show that it works (sign_of_life.h; a build older than that sign, by a
// shown window of its own whose message loop waits for input) before this one closes. One
// that ends first, or shows neither within launcher.handoverWait, is ended and rolled back: this
// launcher is put back in its place, the new build is remembered as refused
// (refused_launcher.h), and this one keeps the game folder and goes on updating it.

#include <string>

#include "core/platform/error.h"

namespace runegate {

// The cause of handOver's error when the new launcher failed and was rolled back; recognised
// anywhere in a chain with Error::is.
const Error& errNewLauncherFailed();

// What the player reads beneath the status line after a rollback.
inline constexpr const char* rolledBackLine =
    "The new Runegate would not start, so the previous one was put back: nothing to do.";

// Starts the launcher at launcher.exePath (the new build, with SHA-256 hash), the previous one
// lying at oldExePath(), and waits for its sign of life with the game folder's lock let go.
// Success: it works, and this window has been asked to close. An error says why this
// launcher stays in charge, holding the folder again, and is errNewLauncherFailed when it
// was rolled back.
Status handOver(const std::string& hash);

}  // namespace runegate
