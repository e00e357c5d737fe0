#include "launcher_fixture.h"

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/update_run.h"
#include "cmd/Runegate/win32/windows_path.h"
#include "core/platform/fs.h"
#include "core/platform/utf16.h"
#include "support/temp_dir.h"

namespace runegate::testing {

namespace {

std::string testFolder() {
    return folderOf(executablePath());
}

}  // namespace

void LauncherTest::SetUp() {
    UiState earlierTests;
    applyPostedChanges(earlierTests);  // what earlier tests left in the queue goes nowhere
    shown_ = UiState{};
    launcher.settings.set(Settings{});
    launcher.engine.reset();
    launcher.exePath.clear();
    launcher.exeDir = std::string(".");  // move-assigned: GCC 12 warns falsely (-Wrestrict) on assign from a literal
    launcher.updateURL.clear();
    launcher.publicKeys.clear();
    launcher.skippedSettingsNote.clear();

    savedClock_ = launcher.clock;
    savedStart_ = launcher.startTask;
    launcher.window = {
        .repaint =
            [this] {
                std::lock_guard lock(mu_);
                ++repaints_;
            },
        .close =
            [this] {
                std::lock_guard lock(mu_);
                ++closes_;
            },
        .minimize = [] {},
    };
    // A real thread, kept joinable in tasks_: destroying it unjoined would terminate the test
    // process.
    launcher.startTask = [this](std::function<void()> task) {
        std::lock_guard lock(mu_);
        ++started_;
        tasks_.emplace_back(std::move(task));
    };
}

void LauncherTest::TearDown() {
    // Must come first: running tasks may still use the engine and the callbacks, which capture
    // this fixture.
    joinTasks();
    launcher.engine.reset();
    launcher.window = {};
    launcher.clock = savedClock_;
    launcher.startTask = savedStart_;
}

int LauncherTest::repaints() const {
    std::lock_guard lock(mu_);
    return repaints_;
}

int LauncherTest::closes() const {
    std::lock_guard lock(mu_);
    return closes_;
}

UiState& LauncherTest::shown() {
    applyPostedChanges(shown_);
    return shown_;
}

void LauncherTest::joinTasks() {
    for (;;) {
        std::thread task;
        {
            // Held only to take one thread out. Joining under the lock would deadlock with a task
            // that starts another or asks for a repaint. A task started by the joined one is
            // already in the list when the loop looks again.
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

// Sharing only reads lets the test still read the file while renaming, deleting or writing it
// fails.
HeldOpen::HeldOpen(const std::string& path)
    : handle_(CreateFileW(u16(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr)) {}

// Resetting the handle makes a second call, such as the destructor's, do nothing.
void HeldOpen::release() {
    if (holding()) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
}

std::string probeBytes() {
    return programBytes("launcher_probe.exe");
}

std::string programBytes(const std::string& name) {
    return readFile(joinPath(testFolder(), name));
}

// Auto-reset: each successful wait uses up the signal, so the next one needs a new start.
ProbeListener::ProbeListener() : event_(CreateEventW(nullptr, FALSE, FALSE, L"RunegateLauncherProbeStarted")) {}

ProbeListener::~ProbeListener() { CloseHandle(event_); }

std::optional<ProbeStart> ProbeListener::wait(const std::string& folder) {
    if (WaitForSingleObject(event_, 60000) != WAIT_OBJECT_0) return std::nullopt;
    // Three lines: process id, command line, folder. "42\ncmd\ndir\n" has its line ends at 2, 6
    // and 10, giving "cmd" and "dir".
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
