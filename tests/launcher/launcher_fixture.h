#pragma once
// Test equipment for the launcher: a fresh uiState, a record of what is posted to the
// window, background tasks that the test joins, and the probe program that stands in for
// the game or a new launcher.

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

namespace runegate::testing {

class LauncherTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // How many messages of this kind have been posted to the window so far.
    int posted(UINT message) const;
    // Waits for every background task started so far, and for those they started.
    void joinTasks();
    // Background tasks started so far.
    int tasksStarted() const;

    const HWND fakeWindow = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1000));

private:
    mutable std::mutex mu_;
    std::vector<UINT> posted_;
    std::vector<std::thread> tasks_;
    int started_ = 0;
    std::function<std::chrono::steady_clock::time_point()> savedClock_;
    std::function<void(HWND, UINT, WPARAM, LPARAM)> savedPost_;
    std::function<void(std::function<void()>)> savedStart_;
};

// What the probe program wrote down about its start.
struct ProbeStart {
    std::string commandLine;
    std::string workDir;
};

// The probe program's bytes (launcher_probe.exe beside the test executable).
std::string probeBytes();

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
