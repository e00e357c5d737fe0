#pragma once
// The launcher's process-wide state, owned in one place: where it lies and where it updates
// from, its one engine, its window, and the seams through which tests take the place of
// threads, time and the window's message queue. (What the window shows is uiState.)

#include <windows.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/engine/engine.h"

namespace runegate {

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
    HWND window = nullptr;     // set by window creation before any background task starts

    // Made by the first configured update run and kept for the rest of the process.
    std::unique_ptr<Engine> engine;

    // Runs a task on a thread of its own that nobody waits for: the process ends under it.
    std::function<void(std::function<void()>)> startTask;
    // How the launcher posts to its window (PostMessageW).
    std::function<void(HWND, UINT, WPARAM, LPARAM)> postMessage;
    // Where the repaint throttle reads the time.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // The waits between server status cycles and between attempts to remove the old launcher.
    std::function<void(std::chrono::nanoseconds)> statusPause;
    std::function<void(std::chrono::milliseconds)> cleanupPause;
};

// The one instance, with real threads, clock, pauses and messages; tests replace the seams.
extern Launcher launcher;

}  // namespace runegate
