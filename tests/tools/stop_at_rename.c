// Preloaded into a tool under test: stops the process (SIGSTOP) just before its N-th call of
// rename(), N from RUNEGATE_STOP_AT_RENAME. A test that waits for the stop and then kills
// the process kills it at exactly that moment: a temporary file complete, not yet renamed
// into place. No timing can land there reliably; the window is microseconds wide.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdlib.h>

int rename(const char* from, const char* to) {
    static atomic_int calls;
    int (*real)(const char*, const char*) = (int (*)(const char*, const char*))dlsym(RTLD_NEXT, "rename");
    const char* stopAt = getenv("RUNEGATE_STOP_AT_RENAME");
    if (stopAt && atomic_fetch_add(&calls, 1) + 1 == atoi(stopAt)) raise(SIGSTOP);
    return real(from, to);
}
