#include "core/engine/run/sync_run.h"

#include <algorithm>
#include <set>
#include <thread>

#include "core/engine/check/check_phase.h"
#include "core/engine/fetch/bundle_fetch.h"
#include "core/engine/fetch/game_file_download.h"
#include "core/engine/log/elapsed.h"
#include "core/engine/placing/game_paths.h"
#include "core/engine/progress/add_sizes.h"
#include "core/engine/run/download_board.h"
#include "core/engine/run/name_clash.h"
#include "core/engine/run/removal_step.h"
#include "core/engine/run/staged_take.h"
#include "core/engine/run/ticker.h"
#include "core/platform/fs.h"

namespace runegate {

namespace {

// The files of each bundle run in manifest order: the download board's groups.
std::vector<std::vector<std::size_t>> filesOfRuns(const std::vector<BundleRun>& runs) {
    std::vector<std::vector<std::size_t>> groups;
    for (const BundleRun& run : runs) {
        std::vector<std::size_t> files;
        for (const BundleMember& m : run.members) files.push_back(m.file);
        std::ranges::sort(files);
        groups.push_back(std::move(files));
    }
    return groups;
}

// How often the download phase reports though no byte came, so that a stall shows.
constexpr auto reportEvery = std::chrono::seconds(1);

// Runs its task when the scope it lives in is left, whichever way.
struct OnExit {
    std::function<void()> task;
    ~OnExit() { task(); }
};

// Staged bytes serve only the file versions that this manifest names. Mostly there are
// none, and the set of every file's hash is not worth making.
void pruneStagingFor(const std::string& root, const Manifest& manifest) {
    if (!statPath(joinPath(root, stagingFolderName))) return;
    std::set<std::string> versions;
    for (const FileEntry& f : manifest.Files)
        if (isStoreHash(f.Hash)) versions.insert(f.Hash);
    pruneStaging(root, versions);
}

}  // namespace

SyncRun::SyncRun(RunSettings settings, const Transport& transport, Sources& sources, LocalCache& cache,
                 StagingRoom& staging)
    : settings_(std::move(settings)), transport_(transport), sources_(sources), cache_(cache), staging_(staging),
      temporaries_(settings_.root) {}

void SyncRun::report(const Progress& progress) const {
    if (settings_.report) settings_.report(progress);
}

SyncResult SyncRun::run(const Context& ctx, const Manifest& manifest, bool full) {
    sources_.useFilesOf(manifest.Mirrors);
    cache_.load();
    OnExit saver{[this] { cache_.save(); }};  // the cache is saved however the run ends
    Placer placer(settings_.root, cache_, temporaries_);
    auto store = decodeStoreDescription(manifest.Store);
    FetchTools tools{transport_, sources_.files(), placer, staging_, store ? std::optional(*store) : std::nullopt,
                     CopyLayout{manifest.Bundles, manifest.Layout == "copies"}, settings_.seedRoot};
    temporaries_.sweep();  // what a killed run left, before the notes' folder is pruned
    pruneStagingFor(settings_.root, manifest);
    const auto checkStart = std::chrono::steady_clock::now();
    CheckPhase check(settings_.root, cache_.entries(), settings_.checkThreads, settings_.report);
    auto needed = check.run(ctx, manifest.Files, full);
    if (!needed) return {0, needed.error()};
    // What a pre-download of this version staged is put in place before anything is fetched.
    const std::size_t checked = needed->size();
    *needed = takeStaged(std::move(*needed), placer, cache_, transport_);
    const int taken = static_cast<int>(checked - needed->size());
    std::int64_t neededBytes = 0;
    for (const FileEntry* f : *needed) neededBytes = addSizes(neededBytes, f->GzSize);
    transport_.log(std::string(full ? "full check: " : "check: ") + std::to_string(manifest.Files.size()) +
                   " files in " + secondsSince(checkStart) + ", " + std::to_string(needed->size()) + " to fetch (" +
                   std::to_string(neededBytes) + " bytes compressed)");
    if (auto room = checkRoom(settings_.root, *needed, tools.store, settings_.transfers, settings_.freeSpace); !room)
        return {0, room.error()};
    if (needed->empty()) {
        pruneStaging(settings_.root, {});
        return removeDroppedAfter({taken, std::nullopt}, manifest);
    }
    const auto downloadStart = std::chrono::steady_clock::now();
    bytesReceived_ = 0;
    SyncResult result = downloadFiles(ctx, tools, *needed, manifest.Bundles);
    transport_.log("fetched " + std::to_string(result.count) + " of " + std::to_string(needed->size()) + " files, " +
                   std::to_string(bytesReceived_.load()) + " bytes received in " + secondsSince(downloadStart));
    result.count += taken;
    return removeDroppedAfter(std::move(result), manifest);
}

SyncResult SyncRun::removeDroppedAfter(SyncResult result, const Manifest& manifest) {
    if (result.error) return result;  // a file not in line yet: nothing goes before the next run
    const RemovalCounts counts = removeDropped(settings_.root, manifest, cache_, transport_);
    result.removed = counts.removed;
    result.removeFailed = counts.failed;
    return result;
}

SyncResult SyncRun::downloadFiles(const Context& ctx, const FetchTools& tools,
                                  const std::vector<const FileEntry*>& needed,
                                  const std::vector<std::string>& bundles) {
    std::int64_t downloadTotal = 0;
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    names.reserve(needed.size());
    sizes.reserve(needed.size());
    for (const FileEntry* f : needed) {
        downloadTotal = addSizes(downloadTotal, f->GzSize);
        names.push_back(*usablePath(*f));
        sizes.push_back(f->GzSize);
    }
    auto onReport = [&](std::size_t i, std::int64_t fileDone, std::int64_t fileTotal, std::int64_t allDone) {
        report(Progress{countedStatus("Downloading", i + 1, needed.size()), names[i], fileDone, fileTotal, allDone,
                        downloadTotal, true, bytesReceived_.load()});
    };
    // Files that lie close together in a bundle are fetched together: one work item, one request.
    std::vector<bool> mayGroup = namesAlone(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (unusableName(names[i])) mayGroup[i] = false;
    const std::vector<BundleRun> runs = planBundleRuns(needed, mayGroup, bundles);
    DownloadBoard board(ctx, names, sizes, filesOfRuns(runs), onReport);
    staging_.reset();
    // The run's own thread is one of the workers: one transfer makes no thread at all. Each
    // worker has one request in flight at a time; the connections no worker holds are lent to
    // a big file's pieces (connection_share.h), so Transfers bounds the requests in flight.
    const unsigned transfers = std::max(1u, settings_.transfers);
    const std::size_t workers = std::min<std::size_t>(transfers, needed.size());
    ConnectionShare spare(transfers - static_cast<unsigned>(workers));
    FetchTools lending = tools;
    lending.connections = &spare;
    auto work = [&] {
        while (auto job = board.take()) {
            const std::size_t i = job->files.front();
            if (job->group != DownloadBoard::single)
                fetchBundle(job->ctx, lending, runs[job->group], board, names, needed);
            else
                fetchFile(job->ctx, lending, i, board, names[i], *needed[i]);
            board.release(*job);
        }
        spare.giveBack(1);  // nothing left for this worker: its connection is free
    };
    {
        Ticker ticker(reportEvery, [&board] { board.tick(); });
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < workers; ++k) helpers.emplace_back(work);
        work();
    }
    tidyUp(board, needed);
    return board.result();
}

void SyncRun::tidyUp(const DownloadBoard& board, const std::vector<const FileEntry*>& needed) {
    temporaries_.sweep();
    std::set<std::string> stillStaged;  // the versions of the files not in place
    for (std::size_t i = 0; i < needed.size(); ++i)
        if (!board.placed(i) && isStoreHash(needed[i]->Hash)) stillStaged.insert(needed[i]->Hash);
    pruneStaging(settings_.root, stillStaged);
}

void SyncRun::fetchFile(const Context& ctx, const FetchTools& tools, std::size_t i, DownloadBoard& board,
                        const std::string& rel, const FileEntry& entry) {
    if (auto problem = unusableName(rel)) return board.finish(i, fail(clipped(rel) + ": " + *problem));
    auto onBytes = [&](std::int64_t n) {
        bytesReceived_ += n;
        board.received(i, n);
    };
    auto onPlan = [&](std::int64_t total) { board.plan(i, total); };
    auto attempt = [&] {
        board.restart(i);
        return downloadGameFile(tools, ctx, rel, entry, onBytes, onPlan);
    };
    board.finish(i, withRetries(ctx, rel, attempt, settings_.retryWait, transport_));
}

void SyncRun::fetchBundle(const Context& ctx, const FetchTools& tools, const BundleRun& run, DownloadBoard& board,
                          const std::vector<std::string>& names, const std::vector<const FileEntry*>& needed) {
    MemberReports reports{
        [&](std::int64_t n) { bytesReceived_ += n; },
        [&](std::size_t file, std::int64_t n) { board.received(file, n); },
        [&](std::size_t file, const Status& outcome) { board.finish(file, outcome); },
        [&](std::size_t file) { board.giveBack(file); },
    };
    fetchBundleRun(tools, ctx, run, names, needed, reports);
}

}  // namespace runegate
