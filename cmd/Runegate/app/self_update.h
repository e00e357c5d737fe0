#pragma once
// Replacing the running launcher with the one the manifest offers: download beside it,
// swap the two files by renames, start the new one with "--updated" and close once it
// works, or put this one back when it doesn't (handover.h).

#include <cstdint>
#include <string>
#include <vector>

#include "core/documents/manifest.h"
#include "core/platform/error.h"

namespace runegate {

// Success: the new launcher has been started and the window asked to close. An error says why
// the running launcher stays in charge (the download, a rename with the system's reason, or
// a new launcher that failed and was rolled back: errNewLauncherFailed); the update run then
// goes on with the game files.
Status selfUpdate(const Manifest& manifest);

// True when the first argument after the program name is exactly "--updated", as a
// self-update starts the new launcher; later arguments don't matter.
bool startedUpdated(const std::vector<std::string>& args);

// Progress of the launcher download: both bars show the same fraction.
void launcherProgress(std::int64_t done, std::int64_t total);

// launcher.exePath with its extension replaced by ".old" (appended when the file name has none).
std::string oldExePath();

// Removes the launcher left behind by an earlier self-update, retrying while the old
// process still holds it: 20 attempts, launcher.cleanupPause (500 ms) apart.
void removeOldLauncher();

}  // namespace runegate
