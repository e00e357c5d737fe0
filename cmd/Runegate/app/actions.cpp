#include "cmd/Runegate/app/actions.h"

#include <windows.h>

#include <algorithm>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/app/update_run.h"
#include "cmd/Runegate/win32/process.h"
#include "cmd/Runegate/win32/shell.h"
#include "cmd/Runegate/win32/windows_path.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

void fullCheck() {
    {
        std::lock_guard lock(uiState.mu);
        uiState.busy = true;
    }
    launcher.startTask([] { updateRun(true, true); });
}

void play(const std::string& gameExe) {
    if (auto started = startGame(gameExe); !started) {
        messageBox("Runegate", started.error().text(), MB_ICONERROR);
        return;
    }
    launcher.postMessage(launcher.window, WM_CLOSE, 0, 0);
}

}  // namespace

bool btnEnabled(std::int64_t index) {
    switch (index) {
        case -1: return false;
        case btnWebsite: return !uiState.settings.WebsiteURL.empty();
        case btnRegister: return !uiState.settings.RegisterURL.empty();
        case btnFullCheck: return !uiState.busy && !launcher.updateURL.empty();
        case btnPlay: return !uiState.busy && uiState.canPlay;
        default: return true;
    }
}

void click(int index) {
    Settings settings;
    bool busy, canPlay;
    {
        std::lock_guard lock(uiState.mu);
        settings = uiState.settings;
        busy = uiState.busy;
        canPlay = uiState.canPlay;
    }
    switch (index) {
    case btnClose:
        launcher.postMessage(launcher.window, WM_CLOSE, 0, 0);
        break;
    case btnMinimize:
        ShowWindow(launcher.window, SW_MINIMIZE);
        break;
    case btnWebsite:
        openURL(settings.WebsiteURL);
        break;
    case btnRegister:
        openURL(settings.RegisterURL);
        break;
    case btnFullCheck:
        if (!busy) fullCheck();
        break;
    case btnPlay:
        if (!busy && canPlay) play(settings.GameExe);
        break;
    default:
        break;
    }
}

Status startGame(const std::string& gameExe) {
    std::string rel = gameExe;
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
