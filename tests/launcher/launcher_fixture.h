#pragma once
// Test equipment for the launcher: a fresh window state that the test reads as the window
// thread would, a record of what is asked of the window, background tasks that the test
// joins, and the probe program that stands in for the game or a new launcher.

#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cmd/Runegate/app/ui_state.h"

namespace runegate::testing {

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // How many times the window has been asked to repaint, or to close, so far.
    int repaints() const;
    int closes() const;
    // What the window shows: its state with every change posted so far applied, as the
    // window thread applies them. The test may change it as the window thread would.
    UiState& shown();
    // Waits for every background task started so far, and for those they started.
    void joinTasks();
    // Background tasks started so far.
    int tasksStarted() const;

    const HWND fakeWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));

private:
    mutable std::mutex mu_;
    int repaints_ = 0;
    int closes_ = 0;
    UiState shown_;
    std::vector<std::thread> tasks_;
    int started_ = 0;
    std::function<std::chrono::steady_clock::time_point()> savedClock_;
    std::function<void(std::function<void()>)> savedStart_;
};

// Holds a file open the way a running program holds its executable: nobody may delete it.
class HeldOpen {
public:
    explicit HeldOpen(const std::string& path);
    ~HeldOpen() { release(); }
    HeldOpen(const HeldOpen&) = delete;
    HeldOpen& operator=(const HeldOpen&) = delete;
    bool holding() const { return handle_ != INVALID_HANDLE_VALUE; }
    void release();

private:
    HANDLE handle_;
};

// What the probe program wrote down about its start.
struct ProbeStart {
    std::string commandLine;
    std::string workDir;
};

// The probe program's bytes (launcher_probe.exe beside the test executable).
std::string probeBytes();
// The bytes of another test program beside the test executable (broken_exits.exe...).
std::string programBytes(const std::string& name);

// Listens for the probe's start; create it before the action that starts the probe.
class ProbeListener {
public:
    ProbeListener();
    ~ProbeListener();
    ProbeListener(const ProbeListener&) = delete;
    ProbeListener& operator=(const ProbeListener&) = delete;

    // Waits until a probe has started and ended, then reads what it wrote in folder;
    // nothing when no probe started within a minute.
    std::optional<ProbeStart> wait(const std::string& folder);

private:
    HANDLE event_;
};

}  // namespace runegate::testing
