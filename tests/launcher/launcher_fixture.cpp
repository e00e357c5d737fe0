#include "launcher_fixture.h"

#include <algorithm>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/app/update_run.h"
#include "cmd/Runegate/win32/windows_path.h"
#include "core/platform/fs.h"
#include "core/platform/utf16.h"
#include "support/temp_dir.h"

namespace runegate::testing {

namespace {

void resetUiState() {
    std::lock_guard lock(uiState.mu);
    uiState.status = "Starting...";
    uiState.statusIsError = false;
    uiState.fileName.clear();
    uiState.fileFrac = 0;
    uiState.totalFrac = 0;
    uiState.showProgress = false;
    uiState.busy = false;
    uiState.canPlay = false;
    uiState.news.clear();
    uiState.newsMessage = "Loading news...";
    uiState.loginStatus = 0;
    uiState.gameStatus = 0;
    uiState.settings = Settings{};
    uiState.hover = -1;
    uiState.pressed = -1;
}

std::string testFolder() {
    return folderOf(executablePath());
}

}  // namespace

void LauncherTest::SetUp() {
    resetUiState();
    launcher.engine.reset();
    launcher.exePath.clear();
    launcher.exeDir = std::string(".");  // move-assigned: GCC 12 warns falsely (-Wrestrict) on assign from a literal
    launcher.updateURL.clear();
    launcher.window = fakeWindow;
    launcher.publicKeys.clear();

    savedClock_ = launcher.clock;
    savedPost_ = launcher.postMessage;
    savedStart_ = launcher.startTask;
    launcher.postMessage = [this](HWND window, UINT message, WPARAM, LPARAM) {
        EXPECT_EQ(window, fakeWindow);
        std::lock_guard lock(mu_);
        posted_.push_back(message);
    };
    launcher.startTask = [this](std::function<void()> task) {
        std::lock_guard lock(mu_);
        ++started_;
        tasks_.emplace_back(std::move(task));
    };
}

void LauncherTest::TearDown() {
    joinTasks();
    launcher.engine.reset();
    launcher.window = nullptr;
    launcher.clock = savedClock_;
    launcher.postMessage = savedPost_;
    launcher.startTask = savedStart_;
}

int LauncherTest::posted(UINT message) const {
    std::lock_guard lock(mu_);
    return static_cast<int>(std::count(posted_.begin(), posted_.end(), message));
}

void LauncherTest::joinTasks() {
    for (;;) {
        std::thread task;
        {
            std::lock_guard lock(mu_);
            if (tasks_.empty()) return;
            task = std::move(tasks_.back());
            tasks_.pop_back();
        }
        task.join();
    }
}

int LauncherTest::tasksStarted() const {
    std::lock_guard lock(mu_);
    return started_;
}

std::string probeBytes() {
    return readFile(joinPath(testFolder(), "launcher_probe.exe"));
}

ProbeListener::ProbeListener() : event_(CreateEventW(nullptr, FALSE, FALSE, L"RunegateLauncherProbeStarted")) {}

ProbeListener::~ProbeListener() { CloseHandle(event_); }

std::optional<ProbeStart> ProbeListener::wait(const std::string& folder) {
    if (WaitForSingleObject(event_, 60000) != WAIT_OBJECT_0) return std::nullopt;
    std::string record = readFile(joinPath(folder, "probe.txt"));
    auto first = record.find('\n');
    auto second = record.find('\n', first + 1);
    auto third = record.find('\n', second + 1);
    if (third == std::string::npos) return std::nullopt;

    // Wait for the probe to end, so that its folder can be removed.
    DWORD pid = std::stoul(record.substr(0, first));
    if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid)) {
        WaitForSingleObject(process, 60000);
        CloseHandle(process);
    }
    return ProbeStart{record.substr(first + 1, second - first - 1), record.substr(second + 1, third - second - 1)};
}

}  // namespace runegate::testing
