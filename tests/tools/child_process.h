#pragma once
// The tools under test run as real processes, their output caught in files.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace runegate::testing {

inline const std::string mkupdateBin = MKUPDATE_BIN;
inline const std::string runegateSyncBin = RUNEGATE_SYNC_BIN;
inline const std::string stopAtRenameLib = STOP_AT_RENAME_LIB;

// A started process with stdin from /dev/null and stdout and stderr into the given files, and
// this process's environment plus extraEnv ("NAME=value"). Killed and reaped when destroyed,
// if still there. Throws std::runtime_error when it can't be started.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& outFile, const std::string& errFile,
                 const std::vector<std::string>& extraEnv = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Blocks until the process has ended, leaving it unreaped, so that kill() stays safe
    // (the id can't be reused by another process yet).
    void awaitEnd() const;
    // Blocks until the process has stopped (true) or ended (false), leaving either unreaped.
    bool awaitStopOrEnd() const;
    void kill() const;
    // Reaps the process: its exit code, or 128 + the number of the signal that ended it.
    int wait();

private:
    pid_t pid_ = -1;
};

// Whether child ends by itself within bound, a limit for a hang far past what a run takes;
// when it doesn't, it is killed. Either way it is left unreaped, for wait().
bool endsWithin(ChildProcess& child, std::chrono::seconds bound);

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs argv to its end.
ToolRun runTool(const std::vector<std::string>& argv);

// The last line of text, without its line end.
std::string lastLine(const std::string& text);
std::vector<std::string> lines(const std::string& text);

}  // namespace runegate::testing
