#include "cmd/Runegate/app/actions.h"

#include <algorithm>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/next_update.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/app/update_run.h"
#include "cmd/Runegate/win32/process.h"
#include "cmd/Runegate/win32/shell.h"
#include "cmd/Runegate/win32/windows_path.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

void fullCheck() {
    // Posted before the task starts, because changes apply in posting order: set after a run that
    // had already ended, busy would never be cleared and PLAY would stay disabled.
    postChange([](UiState& s) { s.busy = true; }, true);
    // The first true keeps this run from replacing the launcher; the second asks for the full
    // check.
    launcher.startTask([] { updateRun(true, true); });
}

void play(const std::string& gameExe) {
    stopNextUpdate();  // for now: the next start goes on with it
    if (auto started = startGame(gameExe); !started) {
        errorBox("Runegate", started.error().text());
        return;
    }
    launcher.window.close();
}

}  // namespace

bool btnEnabled(std::int64_t index, const UiState& state) {
    switch (index) {
        case -1: return false;
        case btnWebsite: return !state.settings.WebsiteURL.empty();
        case btnRegister: return !state.settings.RegisterURL.empty();
        case btnFullCheck: return !state.busy && !launcher.updateURL.empty();
        case btnPlay: return !state.busy && state.canPlay;
        default: return true;
    }
}

void click(int index, const UiState& state) {
    switch (index) {
    case btnClose:
        launcher.window.close();
        break;
    case btnMinimize:
        launcher.window.minimize();
        break;
    case btnWebsite:
        openURL(state.settings.WebsiteURL);
        break;
    case btnRegister:
        openURL(state.settings.RegisterURL);
        break;
    case btnFullCheck:
        if (!state.busy) fullCheck();
        break;
    case btnPlay:
        if (!state.busy && state.canPlay) play(state.settings.GameExe);
        break;
    default:
        break;
    }
}

Status startGame(const std::string& gameExe) {
    std::string rel = gameExe;
    // "system/l2.exe" becomes "system\l2.exe" before it is joined to the launcher's folder.
    std::replace(rel.begin(), rel.end(), '/', '\\');
    std::string path = joinWindowsPath(launcher.exeDir, rel);
    if (!statPath(path))
        return fail("Cannot find " + gameExe +
                    ".\n\nPut Runegate.exe in your Lineage II folder (the folder that contains \"system\").");
    if (auto started = startProcess(path, {}, folderOf(path)); !started)
        return fail("Could not start the game:\n" + started.error().text());
    return {};
}

}  // namespace runegate
