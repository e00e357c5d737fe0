#include "cmd/Runegate/app/self_update.h"

#include "cmd/Runegate/app/handover.h"
#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/ui_state.h"
#include "cmd/Runegate/app/update_run.h"
#include "core/platform/fs.h"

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
    return handOver(manifest.Updater->Hash);
}

bool startedUpdated(const std::vector<std::string>& args) {
    return args.size() >= 2 && args[1] == "--updated";
}

void launcherProgress(std::int64_t done, std::int64_t total) {
    postChange(
        [fraction = frac(done, total)](UiState& s) {
            s.showProgress = true;
            s.fileName = "Runegate.exe";
            s.speed.clear();
            s.fileFrac = fraction;
            s.totalFrac = fraction;
        },
        false);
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
    const std::string path = oldExePath();
    for (int attempt = 0; attempt < 20; ++attempt) {
        // Gone, or never there: done. Still there: the old process may not have ended yet.
        if (removeFile(path) || !statPath(path)) return;
        launcher.cleanupPause(std::chrono::milliseconds(500));
    }
}

}  // namespace runegate
