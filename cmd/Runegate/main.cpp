// Runegate.exe: reads Runegate.ini beside itself, opens the window, keeps the game folder
// in line with the update server in the background, and starts the game on request.

#include <windows.h>

#include "cmd/Runegate/app/config.h"
#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/self_update.h"
#include "cmd/Runegate/app/server_status.h"
#include "cmd/Runegate/app/sign_of_life.h"
#include "cmd/Runegate/app/single_run.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/app/update_run.h"
#include "cmd/Runegate/win32/process.h"
#include "cmd/Runegate/win32/windows_path.h"
#include "cmd/Runegate/window/window.h"
#include "core/engine/api/run_lines.h"
#include "core/platform/utf16.h"

using namespace runegate;

namespace {

// Posted to the main thread itself, not to a window: no window procedure sees it.
constexpr UINT signOfLifeMessage = WM_APP + 0x51;

// Without a window nothing would show what an update does or let the user stop it, so
// nothing runs at all.
[[noreturn]] void exitWithoutWindow(const Error& why) {
    std::wstring text = u16("Runegate could not open its window: " + why.text());
    MessageBoxW(nullptr, text.c_str(), L"Runegate", MB_OK | MB_ICONERROR);
    ExitProcess(1);
}

// Until the window is destroyed. The window is shown and painted already: once the loop has
// taken the first message, a launcher started by a self-update gives its sign of life.
void runMessageLoop(bool updated) {
    if (updated) PostThreadMessageW(GetCurrentThreadId(), signOfLifeMessage, 0, 0);
    MSG msg;
    for (;;) {
        BOOL got = GetMessageW(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        if (msg.hwnd == nullptr && msg.message == signOfLifeMessage) {
            giveSignOfLife();
            continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

}  // namespace

int main() {
    // main runs on the process's first thread, which creates the window and runs its
    // message loop: nothing to bind.
    SetProcessDPIAware();

    launcher.exePath = executablePath();
    launcher.exeDir = folderOf(launcher.exePath);
    bool updated = startedUpdated(commandLineArgs());

    // Held until the process ends. A lock that can't be made for another reason (a file
    // system without locks) leaves the launcher working as it did before there were locks.
    auto folderLock = claimGameFolder(launcher.exeDir, updated);
    if (!folderLock && folderLock.error().is(errFolderLocked())) {
        showRunningLauncher(launcher.exeDir, windowClassName);
        ExitProcess(0);
    }
    if (folderLock) launcher.folderLock = std::move(*folderLock);

    launcher.startTask(removeOldLauncher);

    IniMap ini = readConfig(joinWindowsPath(launcher.exeDir, "Runegate.ini"));
    launcher.updateURL = configuredUpdateURL(ini);
    launcher.publicKeys = configuredPublicKeys(ini);
    launcher.mirrors = configuredMirrors(ini);
    launcher.log = std::make_shared<RunLog>(joinWindowsPath(launcher.exeDir, "Runegate.log"));
    logStart(launcher.log.get(), "Runegate", launcher.exeDir + (updated ? " (after a self-update)" : ""));
    launcher.downloadLimit = configuredDownloadLimit(ini);
    launcher.nextUpdateSpace = configuredNextUpdateSpace(ini);
    const std::vector<SkippedSetting> skipped = skippedSettings(ini);
    for (const SkippedSetting& setting : skipped) launcher.log->write(setting.line);
    launcher.skippedSettingsNote = skippedSettingsNote(skipped);
    // The start-up run counts as busy from the window's first picture, before it takes
    // input, so that an early FULL CHECK can't start a second run.
    const Settings settings = startupSettings(ini);
    launcher.settings.set(settings);
    postChange(
        [settings](UiState& s) {
            s.settings = settings;
            s.busy = true;
        },
        false);

    auto window = createWindow();
    if (!window) exitWithoutWindow(window.error());
    launcher.startTask([updated] { updateRun(updated, false); });
    launcher.startTask(statusLoop);
    runMessageLoop(updated);
    // End now: the background tasks are not waited for, and nothing may be torn down
    // under them by static destructors.
    ExitProcess(0);
}
