#pragma once
// One synchronisation run: the files checked, the needed ones planned (the room they need,
// which travel together in bundle runs) and scheduled on the download workers, each under the
// retry rules, and, however the downloads end, no temporary left and the staging folder left
// with what the files not in place still need.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "core/documents/manifest.h"
#include "core/engine/fetch/fetch_tools.h"
#include "core/engine/placing/local_cache.h"
#include "core/engine/placing/temporary_notes.h"
#include "core/engine/progress/progress.h"
#include "core/engine/progress/sync_result.h"
#include "core/engine/run/retry.h"
#include "core/engine/run/room_check.h"
#include "core/engine/transport/sources.h"

namespace runegate {

class DownloadBoard;
struct BundleRun;

// The engine's settings for a run.
struct RunSettings {
    const std::string& root;  // the game folder
    unsigned checkThreads;    // 0: one per core
    unsigned transfers;       // downloads in flight at once
    RetryWaitFn retryWait;
    FreeSpaceFn freeSpace;
    ProgressFn report;  // may be empty
    std::string seedRoot = {};  // where packs find the local copies to patch from; empty: root
};

class SyncRun {
public:
    SyncRun(RunSettings settings, const Transport& transport, Sources& sources, LocalCache& cache,
            StagingRoom& staging);

    // Checks every file, then downloads what is missing or differs.
    SyncResult run(const Context& ctx, const Manifest& manifest, bool full);

private:
    // needed: entries of the run's manifest, which outlives the phase.
    SyncResult downloadFiles(const Context& ctx, const FetchTools& tools, const std::vector<const FileEntry*>& needed,
                             const std::vector<std::string>& bundles);
    // One work item of the board, taken by a worker.
    void fetchFile(const Context& ctx, const FetchTools& tools, std::size_t i, DownloadBoard& board,
                   const std::string& rel, const FileEntry& entry);
    void fetchBundle(const Context& ctx, const FetchTools& tools, const BundleRun& run, DownloadBoard& board,
                     const std::vector<std::string>& names, const std::vector<const FileEntry*>& needed);
    void report(const Progress& progress) const;
    // The downloads are over: the temporaries still noted go, and what is staged for files
    // now in place.
    void tidyUp(const DownloadBoard& board, const std::vector<const FileEntry*>& needed);
    // Once every file is in place, the files that left the game go (removal_step.h).
    SyncResult removeDroppedAfter(SyncResult result, const Manifest& manifest);

    RunSettings settings_;
    const Transport& transport_;
    Sources& sources_;
    LocalCache& cache_;
    StagingRoom& staging_;
    TemporaryNotes temporaries_;
    // In the download phase, every attempt's included: for the log, and the rate shown.
    std::atomic<std::int64_t> bytesReceived_{0};
};

}  // namespace runegate
