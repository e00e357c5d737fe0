/*
 * Carries out what a click on a button asks for. click copies the shared state under its lock and
 * lets the lock go before acting, so a message box or a program start doesn't hold up other
 * threads. Closing goes through a posted WM_CLOSE, and the file check runs as a background task.
 */
#include "cmd/Runegate/main/actions.h"

#include <windows.h>

#include "cmd/Runegate/main/background.h"
#include "cmd/Runegate/main/button_ids.h"
#include "cmd/Runegate/main/ui_state.h"
#include "cmd/Runegate/main/worker.h"

namespace runegate {

namespace {

void fullCheck() {
    {
        std::lock_guard lock(uiState.mu);
        // Set before the task starts, so that another click arriving before the worker runs
        // already finds busy and starts nothing.
        uiState.busy = true;
    }
    startTask([] { worker(true, true); });
}

void play(const std::string& gameExe) {
    // The launcher closes only after a successful start; on failure it stays open behind the
    // message.
    if (auto started = startGame(gameExe); !started) {
        messageBox("Runegate", started.error().text(), MB_ICONERROR);
        return;
    }
    postMessage(hwnd, WM_CLOSE, 0, 0);
}

}  // namespace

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
        postMessage(hwnd, WM_CLOSE, 0, 0);
        break;
    case btnMinimize:
        ShowWindow(hwnd, SW_MINIMIZE);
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

}  // namespace runegate
