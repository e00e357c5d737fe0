#include "cmd/Runegate/app/self_update.h"

#include <windows.h>

#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/app/update_run.h"
#include "cmd/Runegate/win32/process.h"
#include "core/platform/fs.h"
#include "core/platform/utf16.h"

namespace runegate {

namespace {

void note(const std::string& line) {
    if (launcher.log) launcher.log->write("self-update: " + line);
}

}  // namespace

Status selfUpdate(const Manifest& manifest) {
    setStatus("Updating Runegate...", false);
    if (manifest.Updater)
        note("fetching the launcher the server offers, " + std::to_string(manifest.Updater->Size) +
             " bytes, SHA-256 " + manifest.Updater->Hash);
    std::string newPath = launcher.exePath + ".new";
    // The engine checks the download's length and SHA-256 against the manifest; nothing
    // unverified is ever moved into place or started.
    if (auto downloaded = launcher.engine->DownloadUpdater(Context::background(), manifest, newPath, launcherProgress);
        !downloaded) {
        (void)removeFile(newPath);  // best effort: the next download removes a leftover first
        return downloaded;
    }
    note("fetched and verified as " + newPath);
    std::string oldPath = oldExePath();
    (void)removeFile(oldPath);  // usually absent; one that can't go makes the rename below fail
    if (auto movedAside = replaceFile(launcher.exePath, oldPath); !movedAside) {
        (void)removeFile(newPath);
        return movedAside;
    }
    if (auto placed = replaceFile(newPath, launcher.exePath); !placed) {
        // Put the running launcher back; should that fail too, the first reason is the one to tell.
        (void)replaceFile(oldPath, launcher.exePath);
        return placed;
    }
    note("replaced " + launcher.exePath + ", the old one kept as " + oldPath);
    if (auto started = startProcess(launcher.exePath, {"--updated"}, launcher.exeDir); !started) return started;
    note("started the new launcher; this one closes");
    launcher.postMessage(launcher.window, WM_CLOSE, 0, 0);
    return {};
}

bool startedUpdated(const std::vector<std::string>& args) {
    return args.size() >= 2 && args[1] == "--updated";
}

void launcherProgress(std::int64_t done, std::int64_t total) {
    {
        std::lock_guard lock(uiState.mu);
        double fraction = frac(done, total);
        uiState.showProgress = true;
        uiState.fileName = "Runegate.exe";
        uiState.fileFrac = fraction;
        uiState.totalFrac = fraction;
    }
    refresh(false);
}

std::string oldExePath() {
    std::size_t end = launcher.exePath.size();
    for (std::size_t i = launcher.exePath.size(); i > 0; --i) {
        char c = launcher.exePath[i - 1];
        if (c == '\\' || c == '/') break;
        if (c == '.') {
            end = i - 1;
            break;
        }
    }
    return launcher.exePath.substr(0, end) + ".old";
}

void removeOldLauncher() {
    for (int attempt = 0; attempt < 20; ++attempt) {
        std::wstring path = u16(oldExePath());
        if (DeleteFileW(path.c_str())) return;
        DWORD code = GetLastError();
        if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return;
        launcher.cleanupPause(std::chrono::milliseconds(500));
    }
}

}  // namespace runegate
