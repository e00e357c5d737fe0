#include "cmd/Runegate/win32/child_process.h"

#include <windows.h>

#include <algorithm>
#include <utility>

#include "cmd/Runegate/win32/process.h"
#include "cmd/Runegate/win32/process_window.h"
#include "core/platform/utf16.h"

namespace runegate {

ChildProcess::ChildProcess(ChildProcess&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    if (this != &other) {
        if (handle_) CloseHandle(handle_);
        handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
}

ChildProcess::~ChildProcess() {
    if (handle_) CloseHandle(handle_);
}

Result<ChildProcess> ChildProcess::start(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& workDir) {
    std::wstring commandLine = u16(commandLineFor(program, args));  // CreateProcessW may write into it
    STARTUPINFOW startupInfo{};
    startupInfo.cb = sizeof startupInfo;
    PROCESS_INFORMATION processInfo{};
    if (!CreateProcessW(u16(program).c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        u16(workDir).c_str(), &startupInfo, &processInfo))
        return fail(windowsErrorText(GetLastError()));
    CloseHandle(processInfo.hThread);
    return ChildProcess(processInfo.hProcess);
}

ChildProcess::Outcome ChildProcess::waitFor(const NamedEvent& sign, std::chrono::milliseconds wait) const {
    using namespace std::chrono;
    // A window is no event to wait on: it is looked for between short waits on the others.
    constexpr milliseconds windowPoll(100);
    const steady_clock::time_point deadline = steady_clock::now() + wait;
    // The sign first: when both are set, the lower index is the one reported.
    HANDLE both[] = {sign.handle(), handle_};
    for (;;) {
        const milliseconds left = std::max(duration_cast<milliseconds>(deadline - steady_clock::now()), milliseconds(0));
        DWORD woke = WaitForMultipleObjects(2, both, FALSE, static_cast<DWORD>(std::min(left, windowPoll).count()));
        if (woke == WAIT_OBJECT_0) return Outcome::signalled;
        if (woke == WAIT_OBJECT_0 + 1) return Outcome::ended;
        if (woke != WAIT_TIMEOUT) return Outcome::timedOut;  // handles that can't be waited on: nothing to learn
        if (showsWorkingWindow()) return Outcome::windowShown;
        if (left == milliseconds(0)) return Outcome::timedOut;
    }
}

// What a launcher built before the sign of life shows once it works. WaitForInputIdle says
// so only of a GUI program whose message loop waits for input (it fails at once for a console
// program), and the window must be that program's own.
bool ChildProcess::showsWorkingWindow() const {
    return WaitForInputIdle(handle_, 0) == 0 && showsWindow(GetProcessId(handle_));
}

std::optional<std::uint32_t> ChildProcess::exitCode() const {
    DWORD code = 0;
    if (WaitForSingleObject(handle_, 0) != WAIT_OBJECT_0 || !GetExitCodeProcess(handle_, &code)) return std::nullopt;
    return code;
}

void ChildProcess::end() const {
    if (WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0) return;
    TerminateProcess(handle_, 1);
    // The system lets go of the program's files only once the process has gone. Bounded, so
    // that a process the system can't end doesn't hold the caller too: then its files stay
    // held, and whatever the caller does with them next fails with the system's reason.
    WaitForSingleObject(handle_, 10000);
}

}  // namespace runegate
