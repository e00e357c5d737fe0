#pragma once
// The launcher's process-wide state, owned in one place: where it lies and where it updates
// from, its one engine, its effective settings, what it may ask of its window, and the seams
// through which tests take the place of threads and time. (What the window shows is the
// window's own UiState, changed only through ui_state.h.)

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/engine/api/engine.h"
#include "core/platform/folder_lock.h"

namespace runegate {

// All that the launcher asks of its window. Set by window creation before any background
// task starts (empty until then: nothing is asked); tests put recorders in their place.
struct WindowCalls {
    // Take the posted changes and paint them; any thread, never waits for the window.
    std::function<void()> repaint;
    // Close the window, which ends the process; any thread, never waits.
    std::function<void()> close;
    // Minimise the window; window thread only.
    std::function<void()> minimize;
};

// The effective server settings: the INI's, then each fetched manifest's non-empty ones.
// Update runs write them (one run at a time); the news and status tasks read them.
class SharedSettings {
public:
    Settings get() const {
        std::lock_guard lock(mu_);
        return value_;
    }
    void set(Settings value) {
        std::lock_guard lock(mu_);
        value_ = std::move(value);
    }

private:
    mutable std::mutex mu_;
    Settings value_;
};

struct Launcher {
    // Set once by start-up before any task that reads them starts and never changed
    // afterwards, so read without a lock.
    std::string exePath;       // the running executable; empty when the system can't tell
    std::string exeDir = ".";  // its folder, the game folder; "." when exePath has none
    std::string updateURL;     // "updateurl" of the INI, trimmed; empty: not configured
    std::string publicKeys;    // "publickey" of the INI: the operator's keys, comma-separated
    std::vector<std::string> mirrors;  // "mirrorurls" of the INI: further addresses of the folder
    std::shared_ptr<RunLog> log;       // Runegate.log beside the launcher; none in tests
    std::int64_t downloadLimit = 0;  // "downloadlimit" of the INI in bytes per second; 0: no cap
    std::int64_t nextUpdateSpace = 0;  // "nextupdatespace" of the INI in bytes; 0: no pre-download
    std::string skippedSettingsNote;  // beneath the status line: the INI's settings skipped (config.h)
    WindowCalls window;

    SharedSettings settings;

    // Made by the first configured update run and kept for the rest of the process.
    std::unique_ptr<Engine> engine;

    // The game folder's lock (single_run.h), put here by start-up; not held when the folder
    // can't be locked. A self-update lets it go for the new launcher and takes it back
    // when that one fails (handover.h); nothing else touches it after start-up.
    FolderLock folderLock;
    // How long a new launcher may take to show its window and run its message loop. A
    // fresh executable's first start can be held for seconds by a virus scanner, and a
    // launcher that shows nothing in half a minute looks broken to a player anyway.
    std::chrono::milliseconds handoverWait = std::chrono::seconds(30);

    // Runs a task on a thread of its own that nobody waits for: the process ends under it.
    std::function<void(std::function<void()>)> startTask;
    // Where the repaint throttle reads the time.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // The waits between server status cycles and between attempts to remove the old launcher.
    std::function<void(std::chrono::nanoseconds)> statusPause;
    std::function<void(std::chrono::milliseconds)> cleanupPause;
};

// The one instance, with real threads, clock and pauses; tests replace the seams.
extern Launcher launcher;

}  // namespace runegate
