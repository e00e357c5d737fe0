#pragma once
// The update engine: one game folder, one update folder on a web server, and the rules for
// bringing the first in line with the second.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/documents/manifest.h"
#include "core/engine/log/run_log.h"
#include "core/engine/placing/file_in_use.h"
#include "core/engine/progress/progress.h"
#include "core/engine/progress/sync_result.h"
#include "core/platform/context.h"
#include "core/platform/ecdsa.h"
#include "core/platform/http.h"

namespace runegate {

// How a pre-download of the next version ended: its run (the files it staged, or why it
// failed), and the bytes of the files that the bound left for the release to fetch.
struct PreDownloadResult {
    SyncResult run;
    std::int64_t leftOut = 0;
};

class Engine {
public:
    std::string Root;                       // the game folder
    std::string BaseURL;                    // the update folder's address as configured
    std::shared_ptr<HttpClient> HTTP;       // carries every request
    ProgressFn OnProgress;                  // may be empty
    // Further addresses that serve the same update folder (MirrorUrls in Runegate.ini,
    // --mirror of runegate-sync), in the order to try them when a request to BaseURL fails
    // as a host (hostFailed). The manifest's own mirrors serve the files it lists, never its
    // documents. Whichever address serves them, documents are held to the keys kept for
    // BaseURL and files to the manifest's hashes.
    std::vector<std::string> Mirrors;
    // Where the run's lines for support go (Runegate.log, runegate-sync --log); may be empty.
    std::shared_ptr<RunLog> Log;
    std::string CacheFile;                  // Root joined with "Runegate.cache"

    // The operator's keys (PublicKey in Runegate.ini, --public-key of runegate-sync). With
    // one, only signed documents are read; with none, an update folder seen signed is
    // trusted with the key it was first signed with. Either way TrustFile keeps the key that
    // last verified the folder, which holds it from then on, with or without these.
    std::vector<P256Point> PublicKeys;
    std::string TrustFile;  // Root joined with "Runegate.trust"

    // Threads that examine files in the checking phase: 0 means one per core, 1 examines
    // each file on the run's own thread, as the reports name it.
    unsigned CheckThreads = 0;

    // Downloads in flight at once in the download phase; 1 fetches one file after another
    // in manifest order on the run's own thread.
    unsigned Transfers = 4;

    // The most bytes per second that the downloads of a run (game files, pack indexes, runs
    // of chunks, the launcher) take together; 0: no cap.
    std::int64_t DownloadLimit = 0;

    // Waits between download attempts; replaceable so that tests need not sleep. Called from
    // the download workers, several at once when Transfers > 1.
    std::function<void(std::chrono::seconds)> RetryWait;

    Result<Manifest> FetchManifest(const Context& ctx);
    // reference: where the news lies, relative to the update folder or absolute;
    // empty means "news.json".
    Result<std::vector<NewsItem>> FetchNews(const Context& ctx, const std::string& reference);

    // The settings of the last verified manifest from BaseURL whose run completed (Sync),
    // kept in TrustFile: what PLAY starts when an update is refused. None when no run from a
    // signed manifest has completed there.
    std::optional<Settings> KeptSettings();

    // Brings the game folder in line with the manifest: checks every file, then downloads
    // what is missing or differs, up to three attempts each. One run at a time. Once every
    // file is in place, the manifest's settings are kept for KeptSettings.
    SyncResult Sync(const Context& ctx, const Manifest& manifest, bool full);

    // The next version's manifest, from the update folder that current names (Manifest::Next),
    // held to the keys and the channel trusted for BaseURL but recorded nowhere: the folder's
    // own manifest stays acceptable.
    Result<Manifest> FetchNextManifest(const Context& ctx, const Manifest& current);

    // Fetches ahead of its release what next has that the game folder (in line with current)
    // lacks into the staging folder Runegate.next, each file verified, at most bound bytes of
    // files, under the download cap and the room rule; game files are not touched. Files
    // staged earlier are kept, and what next doesn't need goes. A later Sync takes what is
    // staged instead of fetching it. One run (Sync or this) at a time; cancel ctx to end it.
    // report (may be empty) hears this run's progress in OnProgress's place.
    PreDownloadResult PreDownload(const Context& ctx, const Manifest& current, const Manifest& next,
                                  std::int64_t bound, ProgressFn report);

    // Fetches the launcher the manifest offers into dest and verifies it. onProgress (may
    // be empty) hears the bytes received so far and the expected size.
    Status DownloadUpdater(const Context& ctx, const Manifest& manifest, const std::string& dest,
                           const std::function<void(std::int64_t, std::int64_t)>& onProgress);

    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

private:
    // Tests reach the engine's own steps through this seam (tests/support/engine_test_seam.h).
    friend struct EngineTestSeam;
    // What the engine keeps from one call to the next (engine_state.h).
    struct State;
    std::unique_ptr<State> state_;
};

std::unique_ptr<Engine> NewEngine(std::string root, std::string baseURL);

}  // namespace runegate
