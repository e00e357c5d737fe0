/*
 * Starts a program with posix_spawn, its output sent to files, and follows it by process id until
 * it is reaped. awaitEnd and awaitStopOrEnd only look at its state, so the id stays valid for
 * kill; wait then collects the exit status and clears pid_, which tells the destructor that
 * nothing is left to do. endsWithin puts a time limit on awaitEnd with a watcher thread, and
 * runTool does a whole run, from start to captured output.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "support/temp_dir.h"

extern char** environ;

namespace runegate::testing {

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& outFile,
                           const std::string& errFile, const std::vector<std::string>& extraEnv) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The extra variables first and in place of inherited ones of the same name: getenv
    // answers the first match.
    std::vector<char*> env;
    for (const auto& e : extraEnv) env.push_back(const_cast<char*>(e.c_str()));
    for (char** e = environ; *e; ++e) {
        std::string_view name(*e, std::strcspn(*e, "="));
        // The "=" must come right after the name: an extra PATH_X=1 leaves an inherited PATH=/bin
        // in place, while an extra PATH=/x drops it. The size test keeps the index in range.
        bool replaced = std::any_of(extraEnv.begin(), extraEnv.end(), [&](const std::string& x) {
            return x.size() > name.size() && x.starts_with(name) && x[name.size()] == '=';
        });
        if (!replaced) env.push_back(*e);
    }
    env.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number itself, so strerror takes rc, not errno.
    if (rc != 0) throw std::runtime_error("spawn " + argv[0] + ": " + std::strerror(rc));
}

ChildProcess::~ChildProcess() {
    if (pid_ <= 0) return;
    kill();
    wait();
}

void ChildProcess::awaitEnd() const {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
}

bool ChildProcess::awaitStopOrEnd() const {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WSTOPPED | WNOWAIT) != 0 && errno == EINTR) {
    }
    return info.si_code == CLD_STOPPED;
}

void ChildProcess::kill() const { ::kill(pid_, SIGKILL); }

int ChildProcess::wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    // A child ended by SIGKILL, number 9, gives 137.
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

bool endsWithin(ChildProcess& child, std::chrono::seconds bound) {
    std::mutex mu;
    std::condition_variable changed;
    bool ended = false;
    // Declared after the mutex, condition and flag it uses, so that it is joined before they are
    // destroyed.
    std::jthread watcher([&] {
        child.awaitEnd();
        std::lock_guard lock(mu);
        ended = true;
        changed.notify_all();
    });
    bool inTime = false;
    {
        std::unique_lock lock(mu);
        inTime = changed.wait_for(lock, bound, [&] { return ended; });
    }
    // The kill also lets awaitEnd return in the watcher; without it the join on leaving would
    // block for as long as the child runs.
    if (!inTime) child.kill();
    return inTime;
}

ToolRun runTool(const std::vector<std::string>& argv) {
    TempDir dir;
    ToolRun run;
    {
        ChildProcess child(argv, dir.file("out"), dir.file("err"));
        run.exitCode = child.wait();
    }
    run.out = readFile(dir.file("out"));
    run.err = readFile(dir.file("err"));
    return run;
}

}  // namespace runegate::testing
