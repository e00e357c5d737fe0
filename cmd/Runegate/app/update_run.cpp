#include "cmd/Runegate/app/update_run.h"

#include <memory>
#include <mutex>

#include "cmd/Runegate/app/handover.h"
#include "cmd/Runegate/app/launcher.h"
#include "cmd/Runegate/app/news.h"
#include "cmd/Runegate/app/next_update.h"
#include "cmd/Runegate/app/refused_launcher.h"
#include "cmd/Runegate/app/self_update.h"
#include "cmd/Runegate/app/ui_state.h"
#include "core/engine/api/failure_lines.h"
#include "core/engine/api/outcome.h"
#include "core/engine/api/run_lines.h"
#include "core/engine/api/transfer_rate.h"
#include "core/hashing/hash_file.h"
#include "core/paths/paths.h"
#include "core/signing/public_key.h"
#include "core/signing/signed_document.h"

namespace runegate {

namespace {

// clearBusy is the last thing a run does, however it ends.
struct BusyGuard {
    ~BusyGuard() { clearBusy(); }
};

// Whether the manifest offers a launcher other than the one running, and not the one that
// already failed to start here.
bool launcherDiffers(const Manifest& manifest) {
    if (!manifest.Updater || manifest.Updater->Hash.empty()) return false;
    auto own = HashFile(launcher.exePath, nullptr);
    if (!own || *own == manifest.Updater->Hash) return false;
    if (!launcherRefused(manifest.Updater->Hash)) return true;
    if (launcher.log)
        launcher.log->write("self-update: the launcher the server offers (SHA-256 " + manifest.Updater->Hash +
                            ") failed to start here before; this one stays");
    return false;
}

// Nothing of the server's is taken this run: PLAY as it is, no news. detail: the line beneath
// the status; why: the whole reason, for the log.
void endWithoutServer(const std::string& status, const std::string& detail, const std::string& why,
                      std::chrono::steady_clock::time_point start) {
    logEnd(launcher.log.get(), status + " " + why, start);
    setStatus(status, true, detail);
    allowPlay();
    postChange([](UiState& s) { s.newsMessage = "News unavailable."; }, false);
}

// No manifest: a refused signature in its own words, else the server out of reach and, beneath,
// why in plain words (the error's own text goes to the log alone).
void endWithoutManifest(const Error& error, std::chrono::steady_clock::time_point start) {
    if (error.is(errRefused())) return endWithoutServer(refusalText(error.text()), "", error.text(), start);
    endWithoutServer(std::string(unreachableText), unreachableCause(error), error.text(), start);
}

// The process's one engine, made by the first configured run with the INI's settings and
// kept for the runs after it.
Engine& processEngine(const std::vector<P256Point>& keys) {
    if (!launcher.engine) {
        launcher.engine = NewEngine(launcher.exeDir, launcher.updateURL);
        launcher.engine->PublicKeys = keys;
        launcher.engine->Mirrors = launcher.mirrors;
        launcher.engine->Log = launcher.log;
        launcher.engine->DownloadLimit = launcher.downloadLimit;
        launcher.engine->OnProgress = newProgressSink();
    }
    return *launcher.engine;
}

// Ends a run that reached Sync. A run that failed leaves PLAY what the last completed run put
// in place, not an executable it may not have brought: the settings from before this run's
// manifest, with those kept of the last completed run (signed folders) over them.
// note: beneath the status line when the run succeeds.
void endRun(const SyncResult& result, bool full, const Settings& before, const std::string& note,
            std::chrono::steady_clock::time_point start) {
    postChange(
        [](UiState& s) {
            s.showProgress = false;
            s.fileName.clear();
            s.speed.clear();
        },
        false);
    if (result.error) {
        launcher.settings.set(before);
        postChange([before](UiState& s) { s.settings = before; }, false);
        if (auto kept = launcher.engine->KeptSettings()) applySettings(*kept);
    }
    logEnd(launcher.log.get(), outcomeText(result, full), start);
    if (result.error) {
        const FailureLines failed = failureLines(result);
        setStatus(failed.status, true, failed.detail);
    } else {
        setStatus(outcomeText(result, full), false, note);
    }
    allowPlay();
}

// One engine's progress reports turned into what the window shows. The engine reports from
// its run's thread and from its download workers, and one engine serves every run of the
// process: the rate is this sink's own, and every report updates and reads it under mu_.
class ProgressSink {
public:
    void report(const Progress& p);

private:
    std::mutex mu_;
    TransferRate downloadRate_;  // how fast the download phase goes; report alone, under mu_
};

void ProgressSink::report(const Progress& p) {
    std::lock_guard lock(mu_);
    if (p.Downloading) {
        // The bytes on the wire: the bar holds while a retry makes up what its attempt lost.
        downloadRate_.update(p.Received, launcher.clock());
    } else {
        downloadRate_ = TransferRate{};  // the checking phase: a download to come starts afresh
    }
    postChange(
        [status = p.Status, fileName = p.FileName, fileFrac = frac(p.FileDone, p.FileTotal),
         totalFrac = frac(p.AllDone, p.AllTotal),
         speed = p.Downloading ? speedAndTimeLeft(downloadRate_, p.AllTotal - p.AllDone) : ""](UiState& s) {
            s.status = status;
            s.statusIsError = false;
            s.showProgress = true;
            s.fileName = fileName;
            s.fileFrac = fileFrac;
            s.totalFrac = totalFrac;
            s.speed = speed;
        },
        false);
}

}  // namespace

void updateRun(bool updated, bool full) {
    postChange(
        [](UiState& s) {
            s.busy = true;
            s.canPlay = false;
            s.showProgress = false;
        },
        false);
    BusyGuard busyGuard;
    const auto start = std::chrono::steady_clock::now();
    if (launcher.log) launcher.log->write(full ? "full check requested" : "update run");

    if (launcher.updateURL.empty()) {
        if (launcher.log) launcher.log->write("no UpdateUrl in Runegate.ini");
        setStatus("Update server is not configured (Runegate.ini). You can still play.", true,
                  "Write the update folder's address after UpdateUrl= in Runegate.ini, then start Runegate again.");
        allowPlay();
        return;
    }
    // A key that can't be read must not leave the launcher taking unsigned updates.
    auto keys = parsePublicKeys(launcher.publicKeys);
    if (!keys)
        return endWithoutServer(refusalText("PublicKey in Runegate.ini is not a key"), "", keys.error().text(), start);
    Engine& engine = processEngine(*keys);
    logAddresses(launcher.log.get(), engine);
    setStatus("Connecting to update server...", false, launcher.skippedSettingsNote);

    auto manifest = engine.FetchManifest(Context::background());
    if (!manifest && manifest.error().is(errRefused())) {
        // PLAY starts what the last completed run's manifest named, not the built-in default.
        if (auto kept = engine.KeptSettings()) applySettings(*kept);
    }
    if (!manifest) return endWithoutManifest(manifest.error(), start);
    const Settings before = launcher.settings.get();
    applySettings(manifest->Settings);
    if (!full) launcher.startTask(loadNews);

    std::string note = launcher.skippedSettingsNote;
    if (!updated && launcherDiffers(*manifest)) {
        // A launcher that can't be replaced now still brings the game files in line: they
        // matter more to the player, and the next start tries the launcher again (unless
        // the new one failed to start: then not that one).
        Status handedOver = selfUpdate(*manifest);
        if (handedOver) return;
        if (launcher.log)
            launcher.log->write("self-update failed, the game files go on: " + handedOver.error().text());
        if (handedOver.error().is(errNewLauncherFailed())) note = rolledBackLine;
    }

    stopNextUpdate();  // a pre-download of an earlier run must not hold this one up
    const SyncResult result = engine.Sync(Context::background(), *manifest, full);
    endRun(result, full, before, note, start);
    // The line beneath the outcome says the launcher was put back: the next start prepares.
    if (!result.error && note != rolledBackLine) startNextUpdate(*manifest);
}

void applySettings(const Settings& s) {
    Settings current = launcher.settings.get();
    for (auto field : {&Settings::ServerName, &Settings::WebsiteURL, &Settings::RegisterURL, &Settings::NewsURL,
                       &Settings::LoginServer, &Settings::GameServer}) {
        if (!(s.*field).empty()) current.*field = s.*field;
    }
    if (!s.GameExe.empty()) {
        if (auto clean = CleanRel(s.GameExe)) current.GameExe = *clean;
    }
    launcher.settings.set(current);
    postChange([current](UiState& state) { state.settings = current; }, false);
}

std::function<void(const Progress&)> newProgressSink() {
    auto sink = std::make_shared<ProgressSink>();
    return [sink](const Progress& p) { sink->report(p); };
}

void clearBusy() {
    postChange([](UiState& s) { s.busy = false; }, true);
}

}  // namespace runegate
