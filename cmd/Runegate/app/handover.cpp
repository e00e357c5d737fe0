#include "cmd/Runegate/app/handover.h"

#include <cstdio>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/refused_launcher.h"
#include "cmd/Runegate/app/self_update.h"
#include "cmd/Runegate/app/sign_of_life.h"
#include "cmd/Runegate/app/single_run.h"
#include "cmd/Runegate/win32/child_process.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

void note(const std::string& line) {
    if (launcher.log) launcher.log->write("self-update: " + line);
}

// A crash ends a program with the system's status code (0xC0000005, an access violation),
// read in hexadecimal; a program's own exit codes are small numbers.
std::string exitCodeText(std::uint32_t code) {
    if (code < 0x10000) return std::to_string(code);
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(code));
    return text;
}

// Why the new launcher is refused, or empty when it showed that it works.
std::string verdict(ChildProcess::Outcome outcome, const ChildProcess& child) {
    switch (outcome) {
        case ChildProcess::Outcome::signalled:
            return {};
        case ChildProcess::Outcome::windowShown:
            // A build from before the sign of life: an operator's rollback offers one.
            note("the new launcher shows its window and takes input, but sets no event (a build older than this one)");
            return {};
        case ChildProcess::Outcome::ended:
            return "ended with exit code " + exitCodeText(child.exitCode().value_or(0)) +
                   " before its window was up";
        case ChildProcess::Outcome::timedOut:
            break;
    }
    return "showed no working window within " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(launcher.handoverWait).count()) +
           " s and was ended";
}

// Takes the game folder's lock back once the new launcher has gone. False when another
// launcher took the folder meanwhile; a lock that can't be made for another reason leaves
// this launcher working without one, as at start-up.
bool retakeFolder(bool held) {
    if (!held) return true;
    auto lock = claimGameFolder(launcher.exeDir, true, std::chrono::seconds(5));
    if (lock) launcher.folderLock = std::move(*lock);
    if (!lock) note("the game folder's lock can't be taken back: " + lock.error().text());
    return lock || !lock.error().is(errFolderLocked());
}

// This launcher back at launcher.exePath, from oldExePath(); the refused one set aside under
// the download's name, then removed.
Status putBack() {
    const std::string aside = launcher.exePath + ".new";
    if (auto moved = replaceFile(launcher.exePath, aside); !moved) return moved;
    if (auto back = replaceFile(oldExePath(), launcher.exePath); !back) {
        (void)replaceFile(aside, launcher.exePath);  // a launcher in place, even that one, rather than none
        return back;
    }
    (void)removeFile(aside);  // best effort: the next download removes a leftover first
    return {};
}

// After the new launcher failed: it has gone; this one takes its place again and the folder
// back, and remembers the build. Success: another launcher has the folder and this one closes.
Status rollBack(const std::string& hash, const std::string& why, bool heldFolder) {
    note("the new launcher " + why + "; putting this one back");
    const bool folderOurs = retakeFolder(heldFolder);
    const Status back = putBack();
    if (back)
        note("put this launcher back as " + launcher.exePath);
    else
        note("this launcher can't be put back as " + launcher.exePath + ": " + back.error().text());
    if (auto kept = refuseLauncher(hash); kept)
        note("the launcher with SHA-256 " + hash + " is not taken again until the server offers another");
    else
        note(std::string(refusedFileName) + " can't be written: " + kept.error().text());
    if (!folderOurs) {
        note("another launcher took the game folder meanwhile; this one closes");
        launcher.window.close();
        return {};
    }
    // Not errNewLauncherFailed: the player must not read that the previous launcher is back.
    if (!back) return fail(Error::wrap("the new launcher " + why + ", and this one can't be put back: ", back.error()));
    return fail(Error::wrap("the new launcher " + why + ": ", errNewLauncherFailed()));
}

}  // namespace

const Error& errNewLauncherFailed() {
    static const Error failed("rolled back to the previous launcher");
    return failed;
}

Status handOver(const std::string& hash) {
    auto sign = NamedEvent::create(signOfLifeName(launcher.exePath));
    if (!sign) {
        // Untried, so not refused: the swap is undone, and the next start tries again.
        if (auto back = putBack(); !back) note("this launcher can't be put back: " + back.error().text());
        return fail(Error::wrap("the new launcher can't be waited for: ", sign.error()));
    }
    // The new launcher waits for this lock before it opens its window.
    const bool heldFolder = launcher.folderLock.held();
    launcher.folderLock.release();
    auto child = ChildProcess::start(launcher.exePath, {"--updated"}, launcher.exeDir);
    if (!child) return rollBack(hash, "can't be started (" + child.error().text() + ")", heldFolder);
    note("started the new launcher; waiting for its window");
    const std::string why = verdict(child->waitFor(*sign, launcher.handoverWait), *child);
    if (why.empty()) {
        note("the new launcher is up; this one closes");
        launcher.window.close();
        return {};
    }
    child->end();
    return rollBack(hash, why, heldFolder);
}

}  // namespace runegate
