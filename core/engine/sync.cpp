#include <algorithm>
#include <cstdio>
#include <deque>
#include <set>
#include <thread>

#include "core/engine/add_sizes.h"
#include "core/engine/bundle_runs.h"
#include "core/engine/check_pool.h"
#include "core/engine/chunk_staging.h"
#include "core/engine/download_board.h"
#include "core/engine/engine.h"
#include "core/engine/file_check.h"
#include "core/engine/folder_stats.h"
#include "core/engine/name_clash.h"
#include "core/engine/run_lines.h"
#include "core/engine/side_files.h"
#include "core/paths/paths.h"
#include "core/paths/windows_names.h"
#include "core/platform/fs.h"
#include "core/signing/trust_address.h"
#include "core/signing/trust_file.h"

namespace runegate {

namespace {


std::string counted(const char* format, long long a, long long b) {
    char text[64];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
}

// The canonical path of an entry that this run may touch: rejected paths and the names of
// the launcher's own files are skipped alike.
std::optional<std::string> usablePath(const FileEntry& entry) {
    auto rel = CleanRel(entry.Path);
    if (!rel || isLauncherFile(*rel, windowsNaming())) return std::nullopt;
    return rel;
}

// Why this system can't hold rel as a file of its own, if it can't.
std::optional<std::string> unusableName(const std::string& rel) {
    return windowsNaming() ? windowsNameProblem(rel) : std::nullopt;
}

unsigned checkThreads(unsigned configured) {
    if (configured > 0) return configured;
    return std::max(1u, std::thread::hardware_concurrency());
}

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

// Runs its task when the scope it lives in is left, whichever way.
struct OnExit {
    std::function<void()> task;
    ~OnExit() { task(); }
};

}  // namespace

void Engine::report(const Progress& progress) {
    if (OnProgress) OnProgress(progress);
}

SyncResult Engine::Sync(const Context& ctx, const Manifest& manifest, bool full) {
    std::lock_guard lock(mu);
    auto files = addressesFor(manifest);
    {
        std::lock_guard sources(sourcesMu);
        fileSources = std::move(files);
    }
    loadCache();
    OnExit saver{[this] { saveCache(); }};  // the cache is saved however the run ends
    auto store = decodeStoreDescription(manifest.Store);
    Store = store ? std::optional(*store) : std::nullopt;
    bundles = manifest.Bundles;
    // Staged bytes serve only the file versions that this manifest names. Mostly there are
    // none, and the set of every file's hash is not worth making.
    if (statPath(joinPath(Root, stagingFolderName))) {
        std::set<std::string> versions;
        for (const FileEntry& f : manifest.Files) {
            if (isStoreHash(f.Hash)) versions.insert(f.Hash);
        }
        pruneStaging(Root, versions);
    }
    const auto checkStart = std::chrono::steady_clock::now();
    auto needed = checkFiles(ctx, manifest.Files, full);
    if (!needed) return {0, needed.error()};
    std::int64_t neededBytes = 0;
    for (const auto& f : *needed) neededBytes = addSizes(neededBytes, f.GzSize);
    log(std::string(full ? "full check: " : "check: ") + std::to_string(manifest.Files.size()) + " files in " +
        secondsSince(checkStart) + ", " + std::to_string(needed->size()) + " to fetch (" +
        std::to_string(neededBytes) + " bytes compressed)");
    if (auto room = checkRoom(*needed); !room) return {0, room.error()};
    const auto downloadStart = std::chrono::steady_clock::now();
    bytesReceived = 0;
    SyncResult result = needed->empty() ? SyncResult{} : downloadFiles(ctx, *needed);
    if (!needed->empty())
        log("fetched " + std::to_string(result.count) + " of " + std::to_string(needed->size()) + " files, " +
            std::to_string(bytesReceived.load()) + " bytes received in " + secondsSince(downloadStart));
    if (result.error) return result;
    // Bytes are staged for files not yet in place; once every file is, none are needed.
    pruneStaging(Root, {});
    // What this manifest names is in place now: PLAY after a later refusal may start it.
    std::lock_guard trust(trustMu);
    if (auto kept = keepSettings(TrustFile, trustAddress(BaseURL), manifest.Settings); !kept)
        log("settings not kept in Runegate.trust: " + kept.error().text());
    return result;
}

Result<std::vector<FileEntry>> Engine::checkFiles(const Context& ctx, const std::vector<FileEntry>& files, bool full) {
    std::int64_t checkTotal = 0;
    for (const auto& f : files) checkTotal = addSizes(checkTotal, f.Size);

    std::vector<std::optional<std::string>> rels;
    rels.reserve(files.size());
    for (const auto& f : files) rels.push_back(usablePath(f));
    FolderStats folders(Root, rels);

    std::vector<FileEntry> needed;
    std::int64_t checkDone = 0;
    // Files are handed to the pool in manifest order, each right after its report, and their
    // outcomes taken back in that order: reports, cache entries and the needed list are what
    // one thread would make, while the hashing runs on every core.
    const unsigned threads = checkThreads(CheckThreads);
    std::optional<CheckPool> pool;  // made for the first file to examine: a warm check needs none
    // How far the hand-out runs ahead of the outcomes taken back. Wide enough that one thread
    // goes on through small files while another hashes a big one (a window of a few files
    // left a core idle behind every big file); bounded in bytes so that the reports lead the
    // hashing by a moment only.
    const std::size_t window = 256 * threads;
    const std::int64_t windowBytes = std::int64_t{32} << 20;
    std::int64_t aheadBytes = 0;  // sizes of the entries handed out to the pool and not yet taken
    auto weight = [&](std::size_t i) { return std::clamp<std::int64_t>(files[i].Size, 0, windowBytes); };  // no overflow
    // Entries whose outcome is not yet taken: handed out to the pool, or settled already.
    std::deque<std::pair<std::size_t, std::optional<FileCheck>>> waiting;
    auto takeOutcome = [&] {
        auto [i, settled] = std::move(waiting.front());
        waiting.pop_front();
        if (!settled) aheadBytes -= weight(i);
        FileCheck check = settled ? std::move(*settled) : pool->take();
        if (check.observed) cache.set(*rels[i], *check.observed);
        if (!check.current || !*check.current) needed.push_back(files[i]);
    };
    // Outcomes are taken in order: those settled already, and the oldest once the window is full.
    auto takeDue = [&] {
        while (!waiting.empty() && (waiting.front().second || waiting.size() >= window || aheadBytes > windowBytes))
            takeOutcome();
    };
    const ByteCountFn ignoreChunks = [](std::int64_t) {};
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (auto err = ctx.err()) return fail(*err);
        const auto& rel = rels[i];
        if (!rel) continue;
        report(Progress{counted("Checking files %lld / %lld", i + 1, files.size()), *rel, 0, 0, checkDone, checkTotal});
        checkDone = addSizes(checkDone, files[i].Size);
        // A name the system would read as another file or a device is never looked at.
        const bool unusable = unusableName(*rel).has_value();
        // A file that its cache entry vouches for needs no thread and no look of its own.
        const cacheEntry* cached = cache.find(*rel);
        auto vouched = unusable ? std::nullopt : folders.vouched(i, files[i], full, cached);
        if (vouched) {
            waiting.emplace_back(i, FileCheck{*vouched, std::nullopt});
            takeDue();
            continue;
        }
        if (threads == 1) {
            auto current = unusable ? Result<bool>(false) : fileOK(*rel, files[i], full, ignoreChunks);
            if (!current || !*current) needed.push_back(files[i]);
            continue;
        }
        std::optional<cacheEntry> known = cached == nullptr ? std::nullopt : std::optional(*cached);
        if (!pool) pool.emplace(threads);
        pool->give([path = joinPath(Root, *rel), entry = files[i], full, known, unusable] {
            if (unusable) return FileCheck{false, std::nullopt};
            return examineFile(path, entry, full, known ? &*known : nullptr, {});
        });
        waiting.emplace_back(i, std::nullopt);
        aheadBytes += weight(i);
        takeDue();
    }
    while (!waiting.empty()) takeOutcome();
    return needed;
}

SyncResult Engine::downloadFiles(const Context& ctx, const std::vector<FileEntry>& needed) {
    std::int64_t downloadTotal = 0;
    std::vector<std::string> names;
    std::vector<std::int64_t> sizes;
    for (const auto& f : needed) {
        downloadTotal = addSizes(downloadTotal, f.GzSize);
        names.push_back(*usablePath(f));
        sizes.push_back(f.GzSize);
    }
    auto onReport = [&](std::size_t i, std::int64_t fileDone, std::int64_t fileTotal, std::int64_t allDone) {
        report(Progress{counted("Downloading %lld / %lld", i + 1, needed.size()), names[i], fileDone, fileTotal, allDone,
                        downloadTotal, true});
    };
    // Files that lie close together in a bundle are fetched together: one work item, one request.
    std::vector<bool> mayGroup = namesAlone(names);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (unusableName(names[i])) mayGroup[i] = false;
    const std::vector<BundleRun> runs = planBundleRuns(needed, mayGroup, bundles);
    DownloadBoard board(ctx, names, sizes, filesOfRuns(runs), onReport);
    stagingRoom.reset();
    downloadRate.setRate(DownloadLimit);
    auto work = [&] {
        while (auto job = board.take()) {
            const std::size_t i = job->files.front();
            if (job->group != DownloadBoard::single)
                fetchBundleRun(job->ctx, runs[job->group], board, names, needed);
            else if (auto problem = unusableName(names[i]))
                board.finish(i, fail(clipped(names[i]) + ": " + *problem));
            else
                board.finish(i, fetchWithRetries(job->ctx, i, board, names[i], needed[i]));
            board.release(*job);
        }
    };
    // The run's own thread is one of the workers: one transfer makes no thread at all. Each
    // worker has one request in flight at a time, so the workers are the bound on requests.
    const std::size_t workers = std::min<std::size_t>(std::max(1u, Transfers), needed.size());
    {
        std::vector<std::jthread> helpers;
        for (std::size_t k = 1; k < workers; ++k) helpers.emplace_back(work);
        work();
    }
    return board.result();
}

}  // namespace runegate
