#pragma once
// A program started and kept by its handle, so that the one who started it can wait for a
// sign from it, learn how it ended, and end it. Portable types only, so that app/ uses it
// without reaching a Windows header.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cmd/Runegate/win32/named_event.h"
#include "core/platform/error.h"

namespace runegate {

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    // Lets the program run on: closing the handle doesn't end it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Starts program with args in workDir. The error's text is the system's description of
    // why it couldn't start.
    static Result<ChildProcess> start(const std::string& program, const std::vector<std::string>& args,
                                      const std::string& workDir);

    enum class Outcome { signalled, windowShown, ended, timedOut };
    // Waits until sign is set, the program shows that it works without it (windowShown: its
    // message loop waits for input and it has a visible window of its own, not a message
    // box), it ends, or wait has passed, whichever comes first. A sign set before the program
    // ended counts as the sign, however soon it ended after.
    Outcome waitFor(const NamedEvent& sign, std::chrono::milliseconds wait) const;
    // The program's exit code once it has ended; nothing while it runs.
    std::optional<std::uint32_t> exitCode() const;
    // Ends the program if it still runs, and waits until it has gone and let go of its files.
    void end() const;

private:
    bool showsWorkingWindow() const;

    explicit ChildProcess(void* handle) : handle_(handle) {}
    void* handle_ = nullptr;
};

}  // namespace runegate
